#pragma once

#include "store/pk.h"
#include "util/result.h"

#include <QString>
#include <QVariantMap>

// The two steps and the commit of item encryption, as the facade runs them (encrypt, decrypt,
// ensureEncryptOrDecrypt). The steps run on the general worker and give the map the window shows
// (encrypt: "cid", "cont", "simple_cont"; decrypt: the item's full map), or why they failed; the
// commit runs on the database worker.
[[nodiscard]] Result<QVariantMap> stepEncrypt(PK p, const QString& k);
[[nodiscard]] Result<QVariantMap> stepDecrypt(PK p, const QString& k);
// Forgets the last step on the item and removes its temporary copy (which may be the plain image
// of an encrypted item): the user said no, or the step was dropped.
void discardStep(unsigned int id);
// 0 done, 1 no item with this id, 2 refused: no step of this session matches (none made, made
// on an item that changed since, a different text, or its copy changed), or storing failed.
int commitStep(unsigned int id, const QString& cont);

// The image name with the real size of the image in `data` in place of a size part that is 0 (or
// no number), as an image that could not be decoded was named; otherwise `img` unchanged.
[[nodiscard]] QString sizedImageName(const QString& img, const QByteArray& data);

// The points of a commit that changes the image, in their order.
enum class CommitStage {
    Journal,       // the journal entry is in place
    ImagePart,     // the new image is written aside
    Image,         // the new image has its name
    InTransaction, // the row has the new name, not yet committed
    Stored,        // the row is committed
    OldRemoved,    // the old file is gone; only the journal entry is left
};

namespace testing {
// Called at each stage of every commit (null: nothing), so that a test can end the process there.
void setCommitHook(void (*hook)(CommitStage));
} // namespace testing

// An exchange file of an encrypted item whose content is encrypted again with its password:
// version 2, or the old format when `legacy`. Without a password the stored ciphertext goes as it
// is, which the old format's readers cannot open when it is version 2: refused then. The written
// path, or why nothing was written. On the database worker.
[[nodiscard]] Result<QString> exportLockedVY(unsigned int id, const QString& pwd, bool legacy);

// Removes the decrypted images of an exchange file's preview (img_dir/tmp/<uuid>), which the
// reader writes for the owner only, once the preview is closed; the rest stays for an import.
void removeDecryptedPreview(const QString& uuid);

// Finishes or undoes the commits a crash interrupted, as the rows say: a row that has the new
// image loses the old file (unless others show it), one that still has the old loses the new.
// On the database worker, once the database is open.
void finishInterruptedCommits();

// Removes the temporary image copies a run that did not shut down left behind (the steps' copies
// under tmp_dir, decrypted ones among them, and the exchange-file previews under img_dir/tmp), and
// queues on the database worker the finishing of interrupted commits and the removal of
// encrypted items' edit files.
void removeStaleImageCopies();
