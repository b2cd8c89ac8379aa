#pragma once

// Reads HTML the way a browser does (gumbo, an HTML5 parser) and reports what the renderer never
// writes: elements other than its own, attributes other than src, width, height, href and style,
// and script or data addresses. Header only, so the fuzz targets can use it too.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gumbo.h>

namespace htmlcheck {

// With `document`, also what an exported document adds around the rendered text: its head,
// the blocks it groups items and notes in, and their class and id attributes.
inline void collect(const GumboNode* node, QStringList* found, bool document = false) {
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboElement& e = node->v.element;
    static const QStringList renderTags{"html", "head", "body", "h1", "h2", "h3",
                                        "p",    "a",    "b",    "br", "img"};
    static const QStringList renderAttrs{"src", "width", "height", "href", "style"};
    static const QStringList docTags =
        renderTags + QStringList{"meta", "title", "style", "div", "span", "blockquote"};
    static const QStringList docAttrs =
        renderAttrs + QStringList{"class", "id", "name", "charset", "content", "alt"};
    const QStringList& tags = document ? docTags : renderTags;
    const QStringList& attrs = document ? docAttrs : renderAttrs;
    const QString tag = e.tag == GUMBO_TAG_UNKNOWN
                            ? QStringLiteral("unknown")
                            : QString::fromUtf8(gumbo_normalized_tagname(e.tag));
    if (!tags.contains(tag))
        found->append(QStringLiteral("element <%1>").arg(tag));
    for (unsigned int i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        const QString name = QString::fromUtf8(a->name);
        const QString value = QString::fromUtf8(a->value).trimmed();
        if (!attrs.contains(name))
            found->append(QStringLiteral("attribute %1 on <%2>").arg(name, tag));
        else if (value.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive) ||
                 value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
            found->append(QStringLiteral("%1='%2' on <%3>").arg(name, value, tag));
    }
    for (unsigned int i = 0; i < e.children.length; ++i)
        collect(static_cast<const GumboNode*>(e.children.data[i]), found, document);
}

// What a browser would read from `html` that the renderer does not write; empty when clean.
inline QStringList foreignMarkup(const QString& html, bool document = false) {
    const QByteArray utf8 = html.toUtf8();
    GumboOutput* out =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    QStringList found;
    collect(out->root, &found, document);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    return found;
}

} // namespace htmlcheck
