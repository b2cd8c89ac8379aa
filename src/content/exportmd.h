#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kainjow::mustache {
template <typename S> class basic_data;
template <typename S> class basic_mustache;
} // namespace kainjow::mustache

// Markdown (CommonMark) from item and note text, and the Mustache templates it is written with.
namespace exportmd {

// Text that CommonMark shows as it stands: its markup characters escaped, one line.
[[nodiscard]] QString escapeInline(const QString& text);

// How references of a text become links.
struct Links {
    // The relative link to the file of an exported item, empty when it is not exported.
    std::function<QString(unsigned int id)> itemFile;
    // The folder beside the Markdown file into which images go ("assets").
    QString assets = QStringLiteral("assets");
    // Collects the image names the text shows (to be copied into the folder).
    QStringList* images = nullptr;
};

// The item markup as CommonMark: headings and bold as they are, code blocks fenced, address
// lines and titled links as links, image lines as images in the assets folder, other text
// escaped, each line break kept as a hard line break.
[[nodiscard]] QString fromMarkup(const QString& text, const Links& links);
// Markdown lines as a block quote.
[[nodiscard]] QString quote(const QString& markdown);

// A YAML double-quoted scalar.
[[nodiscard]] QString yamlString(const QString& text);
// A YAML flow sequence of double-quoted scalars.
[[nodiscard]] QString yamlList(const QStringList& items);

// The built-in templates.
[[nodiscard]] QString builtInTemplate(const QString& name);

// A template of the data folder's "templates" folder ("book.md.mustache"), written there from
// the built-in one on first use.
class Template final {
public:
    explicit Template(const QString& name);
    ~Template();
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;

    // Empty when the template can be used, else the error naming its file and line.
    [[nodiscard]] const QString& error() const { return err; }
    // The text for the data; empty with *error set when rendering fails.
    [[nodiscard]] QString render(const kainjow::mustache::basic_data<std::string>& data,
                                 QString* error);

private:
    QString file;
    std::string source;
    std::unique_ptr<kainjow::mustache::basic_mustache<std::string>> tmpl;
    QString err;
};

} // namespace exportmd
