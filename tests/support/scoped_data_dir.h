#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace zl::test {

// Points ZLDK_DATA_DIR at a fresh empty folder for its lifetime, then restores
// the previous value.
class ScopedDataDir {
public:
    ScopedDataDir();
    ~ScopedDataDir();
    ScopedDataDir(const ScopedDataDir &) = delete;
    ScopedDataDir &operator=(const ScopedDataDir &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_hadPrevious = false;
    QByteArray m_previous;
};

} // namespace zl::test
