// Generated documents of the shapes the import meets: books of mixed paragraphs, long paragraphs of
// plain text, many empty or short sibling elements, reports with attributes, entities, CDATA
// sections, comments and links, styled books and tables with their stylesheets. Each generator is
// deterministic, so a document's stream can be compared across builds, and grows to about the size asked for.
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

// The instruction that names a stylesheet by its file URL.
inline std::string stylesheetInstruction(const std::string& cssUrl) {
    return "<?xml-stylesheet type=\"text/css\" href=\"" + cssUrl + "\"?>\n";
}

// About fifty rules for styledDocument: blocks, inline elements, list items, links and tables, and
// rules for names the document uses here and there.
inline std::string styledStylesheet() {
    std::string css =
        "book { display: block; font-family: Georgia; font-size: 11pt; }\n"
        "title { display: block; font-size: 24pt; font-weight: bold; text-align: center; }\n"
        "section { display: block; margin-top: 12pt; }\n"
        "heading { display: block; font-size: 16pt; font-weight: bold; margin-bottom: 6pt; }\n"
        "para { display: block; text-indent: 18pt; margin-bottom: 4pt; }\n"
        "em { display: inline; font-style: italic; }\n"
        "b { display: inline; font-weight: bold; }\n"
        "i { display: inline; font-style: italic; }\n"
        "list { display: block; margin-left: 24pt; }\n"
        "item { display: list-item; }\n"
        "link { display: inline; color: blue; text-decoration: underline; }\n"
        "grid { display: table; }\n"
        "row { display: table-row; }\n"
        "cell { display: table-cell; padding: 2pt; }\n"
        "note { display: none; }\n";
    for (int k = 0; k < 36; ++k) {
        const std::string name = "x" + std::to_string(k);
        switch (k % 4) {
            case 0:
                css += name + " { display: inline; color: #" + std::to_string(100000 + k * 7919) + "; }\n";
                break;
            case 1:
                css += name +
                       " { display: inline; font-weight: bold; font-size: " + std::to_string(8 + k % 9) +
                       "pt; }\n";
                break;
            case 2:
                css += name + " { display: block; margin-left: " + std::to_string(k) + "pt; }\n";
                break;
            default:
                css += name + " { display: list-item; font-style: italic; }\n";
                break;
        }
    }
    return css;
}

// The book of bookDocument with lists, links, small tables, hidden notes and elements of the
// stylesheet's further rules, naming the stylesheet at `cssUrl`.
inline std::string styledDocument(std::size_t bytes, const std::string& cssUrl) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + stylesheetInstruction(cssUrl) +
                      "<book>\n<title>Styled book</title>\n";
    std::size_t w = 0;
    int section = 0;
    while (doc.size() < bytes) {
        const std::string number = std::to_string(++section);
        doc += "<section>\n<heading>Chapter " + number + "</heading>\n";
        for (int p = 0; p < 8 && doc.size() < bytes; ++p) {
            doc += "<para>";
            for (int s = 0; s < 5; ++s) {
                for (int k = 0; k < 9; ++k) {
                    doc += kWords[w++ % 12];
                    doc += ' ';
                }
                const std::string x = "x" + std::to_string((section * 5 + p + s) % 36);
                doc += "<" + x + ">marked words</" + x + "> <em>stressed</em> <b>bold <i>italic</i></b> ";
                doc += "<link href=\"http://example.test/" + number + "\">a link</link>.\n";
            }
            doc += "<note>left out</note></para>\n";
        }
        doc += "<list><item>first point</item><item>second point</item><item>third point</item></list>\n";
        doc +=
            "<grid><row><cell>a</cell><cell>b</cell></row><row><cell>c</cell><cell>d</cell></row></grid>\n";
        doc += "</section>\n";
    }
    doc += "</book>\n";
    return doc;
}

inline std::string tableStylesheet() {
    return "doc { display: block; }\n"
           "table { display: table; border-width: 1px; }\n"
           "tr { display: table-row; }\n"
           "td { display: table-cell; padding: 1pt; }\n"
           "th { display: table-cell; font-weight: bold; }\n";
}

// One table of `rows` rows of five cells, a heading cell and four of short text, naming the
// stylesheet at `cssUrl`.
inline std::string tableDocument(std::size_t rows, const std::string& cssUrl) {
    std::string doc = "<?xml version=\"1.0\"?>\n" + stylesheetInstruction(cssUrl) + "<doc>\n<table>\n";
    std::size_t w = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        doc += "<tr><th>" + std::to_string(r + 1) + "</th>";
        for (int c = 0; c < 4; ++c) {
            doc += "<td>";
            doc += kWords[w++ % 12];
            doc += ' ';
            doc += kWords[w++ % 12];
            doc += "</td>";
        }
        doc += "</tr>\n";
    }
    doc += "</table>\n</doc>\n";
    return doc;
}

}  // namespace shapes
