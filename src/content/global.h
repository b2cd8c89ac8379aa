#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

// The conventions of item text: "!(name)" shows an image, "![id]" or "![id:title]" refers to
// another item, and a backtick in front of either makes it literal. Stores, renderer, export and
// the exchange file all read text through these functions, so they are the one place that
// decides what a reference is.

inline const QString HTTP_PRE = QStringLiteral("http://");
inline const QString HTTPS_PRE = QStringLiteral("https://");

// Compiled once at start-up and only read afterwards, so every thread may use them.
extern const QRegularExpression Reg_Find_Img;
extern const QRegularExpression Reg_Find_Refid;
extern const QRegularExpression Reg_Win_Path;

// Image names in order of appearance; with `unique` only the first occurrence of each.
[[nodiscard]] QStringList extractImgsAsList(const QString& text, bool unique);
// Each name followed by ",": the "imgs" key of the record maps.
[[nodiscard]] QString extractImgs(const QString& text, bool unique);
// Distinct referenced item ids in order of first appearance.
[[nodiscard]] QList<unsigned int> extractRefIDsAsList(const QString& text);
// The stored form of the ids: "#12#40#", empty when there is none.
[[nodiscard]] QString extractRefIDs(const QString& text);
// The excerpt shown in lists: at most 200 characters and 10 lines around the first hit of `key`
// (case ignored), or the start of the text when the key is empty or not found.
[[nodiscard]] QString extractSimpleCont(const QString& text, const QString& key);
// What a list row renders of an excerpt of `whole`: one that stops inside the text ends at a word
// boundary with "…", and a code block it cuts open is closed, so no stray fence shows.
[[nodiscard]] QString previewText(const QString& excerpt, const QString& whole);
// [name, display width, display height] for an image named year/time.width.height.png, no wider
// than `maxWidth`; 0 stands for the main window's width less its margins.
[[nodiscard]] QList<QVariant> calWinHeight(const QString& img, unsigned int maxWidth);
[[nodiscard]] QString getFilePre();
// An HTML-escaped value made safe for a single-quoted attribute (toHtmlEscaped leaves "'"
// alone): without it a value could close the attribute and add others, an event handler say.
[[nodiscard]] QString htmlAttr(const QString& escaped);

// The main window keeps its width here (it lives on the GUI thread, the renderer runs on
// workers). Before any window exists the default window width stands in.
void setMainWindowWidth(int width);
[[nodiscard]] int mainWindowWidth();
