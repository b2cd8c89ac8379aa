#pragma once

// Reads HTML the way a browser does (gumbo, an HTML5 parser) and reports what the renderer never
// writes: elements other than its own, attributes other than src, width, height, href and style,
// and script or data addresses. Header only, so the fuzz targets can use it too.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gumbo.h>

namespace htmlcheck {

inline void collect(const GumboNode* node, QStringList* found) {
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboElement& e = node->v.element;
    static const QStringList tags{"html", "head", "body", "h1", "h2", "h3",
                                  "p",    "a",    "b",    "br", "img"};
    static const QStringList attrs{"src", "width", "height", "href", "style"};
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
        collect(static_cast<const GumboNode*>(e.children.data[i]), found);
}

// What a browser would read from `html` that the renderer does not write; empty when clean.
inline QStringList foreignMarkup(const QString& html) {
    const QByteArray utf8 = html.toUtf8();
    GumboOutput* out =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    QStringList found;
    collect(out->root, &found);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    return found;
}

} // namespace htmlcheck
