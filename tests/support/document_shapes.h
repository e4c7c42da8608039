// Generated documents of the shapes the import meets: books of mixed paragraphs, long paragraphs of
// plain text, many empty or short sibling elements, and reports with attributes, entities, CDATA
// sections, comments and links. Each generator is deterministic, so a document's stream can be
// compared across builds, and grows to about the size asked for.
#pragma once

#include <cstddef>
#include <string>

namespace shapes {

inline const char* const kWords[] = {"river",  "valley", "stone", "delta",  "current", "bank",
                                     "spring", "flood",  "clay",  "meadow", "estuary", "source"};

// Sections of headings and paragraphs with inline elements, character references, built-in and
// declared entities.
inline std::string bookDocument(std::size_t bytes) {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE book [<!ENTITY co \"Quill &amp; Daughters\">]>\n<book>\n<title>Generated book</title>\n";
    std::size_t w = 0;
    int section = 0;
    while (doc.size() < bytes) {
        const std::string number = std::to_string(++section);
        doc += "<section id=\"s" + number + "\">\n<heading>Chapter " + number + "</heading>\n";
        for (int p = 0; p < 12 && doc.size() < bytes; ++p) {
            doc += "<para>";
            for (int s = 0; s < 6; ++s) {
                for (int k = 0; k < 9; ++k) {
                    doc += kWords[w++ % 12];
                    doc += ' ';
                }
                switch (s) {
                    case 1:
                        doc += "<em>emphasised words</em> ";
                        break;
                    case 2:
                        doc += "&amp; &lt;tags&gt; caf&#233; ";
                        break;
                    case 3:
                        doc += "<b>bold <i>and italic</i></b> ";
                        break;
                    case 4:
                        doc += "by &co; ";
                        break;
                    default:
                        break;
                }
                doc += "ends here.\n";
            }
            doc += "</para>\n";
        }
        doc += "</section>\n";
    }
    doc += "</book>\n";
    return doc;
}

// Paragraphs of about a kilobyte of words each, nothing inside them but text.
inline std::string longTextDocument(std::size_t paragraphs) {
    std::string doc = "<?xml version=\"1.0\"?>\n<doc>\n";
    std::size_t w = 0;
    for (std::size_t p = 0; p < paragraphs; ++p) {
        doc += "<p>";
        const std::size_t start = doc.size();
        while (doc.size() - start < 1024) {
            doc += kWords[w++ % 12];
            doc += (w % 17 == 0) ? "\n" : " ";
        }
        doc += "</p>\n";
    }
    doc += "</doc>\n";
    return doc;
}

// `count` sibling elements, each `element` as it stands ("<p/>", "<p>t</p>"), with nothing between them.
inline std::string siblingDocument(std::size_t count, const std::string& element) {
    std::string doc = "<doc>";
    doc.reserve(count * element.size() + 16);
    for (std::size_t i = 0; i < count; ++i) doc += element;
    doc += "</doc>\n";
    return doc;
}

// Entries with attributes, comments, CDATA sections, built-in, character and declared entities and
// links, until the document has the given size.
inline std::string reportDocument(std::size_t bytes) {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE report [\n<!ENTITY org \"Northern Survey\">\n<!ENTITY note \"see the appendix\">\n]>\n"
        "<report lang=\"en\" version=\"3\">\n<!-- generated report -->\n<title>Quarterly report</title>\n";
    std::size_t w = 0;
    int entry = 0;
    while (doc.size() < bytes) {
        const std::string n = std::to_string(++entry);
        doc += "<entry id=\"e" + n + "\" kind=\"measure\" status=\"" + (entry % 3 == 0 ? "open" : "closed") +
               "\" owner=\"team-" + std::to_string(entry % 7) + "\">\n";
        doc += "<!-- entry " + n + " -->\n<name>Station " + n + " &amp; site</name>\n";
        doc += "<value unit=\"m\" precision=\"2\">" + std::to_string(entry * 37 % 1000) + ".25</value>\n";
        doc += "<remark>Reported by &org; on site " + n + "; ";
        for (int k = 0; k < 12; ++k) {
            doc += kWords[w++ % 12];
            doc += ' ';
        }
        doc += "(&note;) &lt;checked&gt; &#8212; done.</remark>\n";
        doc += "<data><![CDATA[raw <sample> " + n + " & more]]></data>\n";
        doc += "<link href=\"http://example.test/station/" + n + "\" rel=\"detail\">details of " + n +
               "</link>\n";
        doc += "</entry>\n";
    }
    doc += "</report>\n";
    return doc;
}

}  // namespace shapes
