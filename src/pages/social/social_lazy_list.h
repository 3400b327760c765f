#pragma once

#include <QScrollArea>

#include <functional>

class QVBoxLayout;

namespace zl {

// A scrolling column of rows that are built only as they come into view, a
// batch at a time, so a list of ten thousand records opens at once.
// Rows after the first are separated by dividers when asked.
class SocialLazyList : public QScrollArea {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(int index)>;
    static constexpr int kBatch = 40;

    explicit SocialLazyList(bool dividers, QWidget *parent = nullptr);

    // Drops the rows and starts again with `count` rows made by `build`.
    void reset(int count, Builder build);
    int builtCount() const { return m_built; }
    int count() const { return m_count; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fill();

    bool m_dividers;
    QWidget *m_content;
    QVBoxLayout *m_column;
    Builder m_build;
    int m_count = 0;
    int m_built = 0;
};

} // namespace zl
