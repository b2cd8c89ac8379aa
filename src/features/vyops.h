#pragma once

#include "content/vyimport.h"
#include "features/result.h"
#include "store/pk.h"

#include <QString>

// Opening an exchange file for preview, on the thread it is called on: the item read (its images
// under img_dir/tmp/<uuid>), or why it cannot be read, in the user's words.
[[nodiscard]] Result<PK> openExchangeFile(const QString& file, const QString& pwd);

// Reads the exchange file without a password and shows it in the window ("openVY" on the root
// object); nothing happens when it cannot be read (the reader logs why). The command line of the
// first start and the hand-off file of a second start both come here.
void openVYInWindow(const QString& file);

// Tells the window of an exchange file imported elsewhere (the command-line tool) as of one it
// imported itself: it counts the job and shows the new item. From any thread but the GUI thread's
// the caller waits for it.
void showImportedVY(const VYImport& r);
