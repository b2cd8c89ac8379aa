#pragma once

#include <QString>

// Export codes as the window sends them.
constexpr unsigned int EXPORT_TYPE_PK = 0;
constexpr unsigned int EXPORT_TYPE_BOOK = 1;
constexpr unsigned int FILE_TYPE_PDF = 3;
constexpr unsigned int FILE_TYPE_HTML = 4;
constexpr unsigned int FILE_TYPE_VY = 5;

// Display width of images in PDF pages.
constexpr unsigned int PDF_IMG_WIDTH = 520;

inline const QString NOTE_BJ_STYLE =
    QStringLiteral(" style='color:gray;text-align: right;font-style: italic;'");

// A file stem from a text: its first "# " heading, else its first 200 characters, without the
// characters file managers and other systems refuse, blanks as "_", at most `length` characters
// (all of them when negative) and never more than 200 bytes of UTF-8.
[[nodiscard]] QString extractName(const QString& text, int length);
// The <img> element of a main image at its PDF display size; empty for no image.
[[nodiscard]] QString mainImgConvHtml(const QString& img);

// Writes the export into `dir` (the files folder when empty) and returns the path written; empty
// when there was nothing to write or the write failed. HTML is a whole document whose images lie
// in the folder NAME_files beside it. A book's or collection's HTML or PDF replaces its earlier
// export in the same place; any other export takes a name no file has ("Name_12 (2).html").
// An exchange file of a single encrypted item is flagged encrypted. Runs on the database worker.
[[nodiscard]] QString exportFile(unsigned int fileType, unsigned int type, unsigned int gid,
                                 unsigned int id, bool batch, const QString& dir = QString());
