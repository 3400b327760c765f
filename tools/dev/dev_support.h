#pragma once

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;
class QWidget;

namespace zl::dev {

// The command-line options every page preview shares. The harness adds them
// to its parser itself, in the order its --help should list them.
struct PreviewOptions {
    QCommandLineOption signIn;
    QCommandLineOption width;
    QCommandLineOption height;
    QCommandLineOption dark;
    QCommandLineOption screenshot;
    QCommandLineOption after;

    explicit PreviewOptions(int screenshotDelayMs = 3000);

    // Sets up the theme --dark asks for and stores the --sign-in token, so
    // the page sees both from its first frame.
    void prepare(const QCommandLineParser &parser) const;
    // Titles, sizes (--width, --height) and shows the page at the corner.
    void show(QWidget &page, const QString &title, const QCommandLineParser &parser) const;
    // With --screenshot: saves the page after --after ms, then quits.
    void scheduleScreenshot(QWidget &page, const QCommandLineParser &parser) const;
};

} // namespace zl::dev
