#pragma once

#include <QString>
#include <QVariantMap>

// A picked item: text and/or a main image, with its tags and reference lists.
struct PK final {
    unsigned int id = 0;
    // The collection the item is in.
    unsigned int cid = 0;
    // The excerpt around the search hit shown in lists; filled by the caller, not stored.
    QString simple_cont;
    // The text in the item markup; cipher text when jm is 1.
    QString cont;
    // The main image, relative to the image directory; empty without one.
    QString img;
    // Creation time, set when the item is added.
    unsigned int time = 0;
    // Last change of the text, 0 until the text is first changed.
    unsigned int lst = 0;
    // Encrypted: 1 while the text and the main image are ciphertext.
    unsigned int jm = 0;
    // Remark flag; stored, not used by picked items.
    bool bj = false;
    // The tag ids the item carries, "#3#5#".
    QString tags;
    // The ids of the items and of the images the text references, in the same "#id#" form;
    // recomputed from the text whenever it is stored.
    QString refids;
    QString refimgids;
    // Identity and source of an item read from an exchange file; not stored.
    QString uuid;
    QString file;

    // The map the user interface shows; lists use full false (no full text or HTML). Also turns
    // the record's own line ends into line feeds.
    [[nodiscard]] QVariantMap toVMap(bool full);
    [[nodiscard]] QString toString() const;
    // Takes id, cid, cont, img, jm, bj and uuid from an exchange record's map.
    void fill(const QVariantMap& map);
    // The text by which another item shows this item's image; empty without image.
    [[nodiscard]] QString getImgLink() const;
    [[nodiscard]] bool hasTagId(unsigned int tid) const;
};
