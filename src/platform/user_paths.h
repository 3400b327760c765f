#pragma once

#include <QString>

namespace zl::paths {

// The per-user data folder: "zldk" inside the application-support folder the
// platform gives this application, or the folder named by ZLDK_DATA_DIR.
// Paths use "/" (Qt's own separator on every platform).
// The first look-up of each of these folders in a process also takes, on a
// worker, the group's and others' rights from what is already in it (files
// an earlier version wrote readable by all); what the client writes itself
// is the owner's only from the start (files::writeAtomic, files::ensureDir).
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
