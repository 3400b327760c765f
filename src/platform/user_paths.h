#pragma once

#include <QString>

namespace zl::paths {

// The per-user data folder: "zldk" inside the application-support folder the
// platform gives this application, or the folder named by ZLDK_DATA_DIR.
// Paths use "/" (Qt's own separator on every platform).
QString userDataDir();
QString userFile(const QString &fileName);

// The older location of the local files: HOME (else USERPROFILE, else the
// current folder) + ".config" + "zldk".
QString legacyHomeDir();
QString legacyDataDir();
QString legacyFile(const QString &fileName);

// Folder of the token sealing key: ZLDK_KEY_DIR when set; else a sibling of
// the data folder ("<data>-keys"), so that copying the data folder alone never
// carries the key along.
QString tokenKeyDir();

} // namespace zl::paths
