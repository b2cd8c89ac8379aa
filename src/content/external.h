#pragma once

#include <QRegularExpression>

// File names a dropped folder contributes: texts and images by their (lower-case) extension.
extern const QRegularExpression Reg_Text_Img;
// An id in an edit file's name: decimal digits only.
extern const QRegularExpression Reg_Decimal;

// The temporary file an item (or a note) is edited in outside the app.
[[nodiscard]] QString tmpFilePath(unsigned int id, bool note);
// Writes an item's text to its temporary file (owner-only); false, logged, on failure.
bool writeTmpFile(const QString& path, const QString& text);

// Removes the edit file of an item that is now encrypted: it holds the plaintext.
void removeEditFile(unsigned int id);
// Removes the edit files of encrypted items that a run which did not shut down left behind, and
// those written after the encryption. Runs on the database worker.
void removeEncryptedEditFiles();
