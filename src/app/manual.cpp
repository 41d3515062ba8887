/*
 * Finds the manual's documents and turns roff pages into Markdown. manual_documents walks the
 * folder and sorts what it finds into three groups. man_page_to_markdown reads a page line by
 * line: requests either write their Markdown at once or yield a text that goes on like an ordinary
 * line. Two flags carry state from line to line, one for a tag still awaited and one for a literal
 * block. The helpers above split a request's arguments and translate fonts and escapes within one
 * piece of text.
 */
#include "app/manual.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Inline font changes (\fB, \fI, \fR, \fP) and the escapes the pages use, as Markdown.
std::string inline_text(std::string_view in) {
    // Each call starts in the plain font, so a font change does not carry over from one line to
    // the next.
    std::string out;
    bool bold = false;
    bool italic = false;
    auto close = [&] {
        if (bold) out += "**";
        if (italic) out += "*";
        bold = italic = false;
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied like any other
        // character.
        if (in[i] != '\\' || i + 1 >= in.size()) {
            // Escaped so that Markdown shows them instead of reading them as marks: a_b becomes
            // a\_b.
            if (in[i] == '*' || in[i] == '_' || in[i] == '`') out += '\\';
            out += in[i];
            continue;
        }
        const char next = in[i + 1];
        if (next == 'f' && i + 2 < in.size()) {
            const char font = in[i + 2];
            close();
            if (font == 'B') {
                out += "**";
                bold = true;
            } else if (font == 'I') {
                out += "*";
                italic = true;
            }
            // Skips two of the three characters; the loop's own step takes the third.
            i += 2;
        } else if (next == '-' || next == 'e' || next == '&' || next == ' ' || next == '(') {
            // \& stands for nothing and writes nothing; it is listed so that the & is not copied.
            if (next == '-') out += '-';
            if (next == 'e') out += '\\';
            if (next == ' ') out += ' ';
            if (next == '(' && i + 3 < in.size()) {
                const std::string_view name = in.substr(i + 2, 2);
                // \(em and \(bu become a dash and a bullet; other two-letter names are dropped.
                // The name's two letters are skipped here, the backslash and bracket by the two
                // steps that follow.
                out += name == "em" ? "\u2014" : name == "bu" ? "\u2022" : "";
                i += 2;
            }
            ++i;
        } else {
            out += next;
            ++i;
        }
    }
    // Closes a font left open, so that its mark cannot reach into the text that follows.
    close();
    return out;
}

// The words of a request's arguments; "quoted words" stay one.
std::vector<std::string> arguments(std::string_view rest) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        if (i >= rest.size()) break;
        std::string word;
        if (rest[i] == '"') {
            // Steps over the opening quote. A missing closing quote lets the word run to the end
            // of the line.
            ++i;
            while (i < rest.size() && rest[i] != '"') word += rest[i++];
            ++i;
        } else {
            while (i < rest.size() && rest[i] != ' ') word += rest[i++];
        }
        out.push_back(word);
    }
    return out;
}

// .BI a b c: the words in turn in the two fonts, without spaces between them.
std::string alternating(const std::vector<std::string>& words, const char* first,
                        const char* second) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The font follows the word's position, so an empty word is left out without shifting the
        // fonts of those after it. For .BI "-p " NAME the first word is bold and the second
        // italic.
        const char* mark = i % 2 == 0 ? first : second;
        const std::string text = inline_text(words[i]);
        if (text.empty()) continue;
        out += std::string(mark) + text + mark;
    }
    return out;
}

}  // namespace

std::vector<ManualDocument> manual_documents(const std::string& dir) {
    std::vector<ManualDocument> markdown;
    std::vector<ManualDocument> pages;
    ManualDocument readme;
    std::error_code ec;
    // With ec, a folder that is missing or cannot be opened gives an empty walk instead of an
    // exception, and so an empty list.
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path p = entry.path();
        const std::string name = p.filename().string();
        if (name == "README.md") {
            readme = {"User manual", p.string(), false};
        } else if (p.extension() == ".md") {
            std::string title = p.stem().string();
            // The title comes from the file name: serial-ports.md is shown as "Serial ports".
            std::replace(title.begin(), title.end(), '-', ' ');
            if (!title.empty()) title[0] = static_cast<char>(std::toupper(title[0]));
            markdown.push_back({title, p.string(), false});
        } else if (p.extension() == ".1") {
            pages.push_back({p.stem().string() + "(1)", p.string(), true});
        }
    }
    const auto by_title = [](const ManualDocument& a, const ManualDocument& b) {
        return a.title < b.title;
    };
    std::sort(markdown.begin(), markdown.end(), by_title);
    std::sort(pages.begin(), pages.end(), by_title);
    std::vector<ManualDocument> out;
    // An empty path means that no README.md was met.
    if (!readme.path.empty()) out.push_back(readme);
    out.insert(out.end(), markdown.begin(), markdown.end());
    out.insert(out.end(), pages.begin(), pages.end());
    return out;
}

std::string man_page_to_markdown(std::string_view roff) {
    std::ostringstream out;
    std::istringstream in{std::string(roff)};
    std::string line;
    bool tag_next = false;  // .TP: the next line is the tag of an item
    bool literal = false;   // between .nf and .fi
    while (std::getline(in, line)) {
        if (line.starts_with(".\\\"") || line.starts_with("'\\\"")) continue;
        if (!line.empty() && line[0] == '.') {
            const std::size_t space = line.find(' ');
            // The name lies between the dot and the first space: in ".SH NAME" the space is at 3,
            // so two characters are taken. Without a space the rest of the line is the name.
            const std::string request =
                line.substr(1, space == std::string::npos ? space : space - 1);
            const std::vector<std::string> args =
                arguments(space == std::string::npos ? std::string_view{}
                                                     : std::string_view(line).substr(space + 1));
            std::string text;
            if (request == "TH") {
                // ".TH solvanti-cli 1" becomes "# solvanti-cli(1)"; without a section the brackets
                // are left out.
                out << "# " << (args.empty() ? "" : inline_text(args[0]))
                    << (args.size() > 1 ? "(" + args[1] + ")" : "") << "\n\n";
                continue;
            } else if (request == "SH" || request == "SS") {
                std::string title;
                for (const auto& a : args) title += (title.empty() ? "" : " ") + inline_text(a);
                out << "\n" << (request == "SH" ? "## " : "### ") << title << "\n\n";
                tag_next = false;
                continue;
            } else if (request == "PP" || request == "LP" || request == "P" || request == "br") {
                out << "\n\n";
                tag_next = false;
                continue;
            } else if (request == "TP") {
                out << "\n\n";
                tag_next = true;
                continue;
            } else if (request == "IP") {
                // Only opens the item; the next text line fills it. The request's own arguments
                // are not shown.
                out << "\n\n- ";
                continue;
            } else if (request == "nf") {
                out << "\n\n```\n";
                literal = true;
                continue;
            } else if (request == "fi") {
                // Without an open block no fence is written, as it would open one instead of
                // closing it.
                if (literal) out << "```\n\n";
                literal = false;
                continue;
            } else if (request == "B") {
                std::string words;
                for (const auto& a : args) words += (words.empty() ? "" : " ") + inline_text(a);
                text = words.empty() ? "" : "**" + words + "**";
            } else if (request == "I") {
                std::string words;
                for (const auto& a : args) words += (words.empty() ? "" : " ") + inline_text(a);
                text = words.empty() ? "" : "*" + words + "*";
            } else if (request == "BI") {
                text = alternating(args, "**", "*");
            } else if (request == "BR") {
                text = alternating(args, "**", "");
            } else if (request == "IR") {
                text = alternating(args, "*", "");
            } else if (request == "RB") {
                text = alternating(args, "", "**");
            } else if (request == "RI") {
                text = alternating(args, "", "*");
            } else {
                // Leaves tag_next as it is, so an ignored request between .TP and its tag does no
                // harm.
                continue;  // a request these pages do not need for reading
            }
            // Font requests go on below like plain text, which is how a .B or .BI line after .TP
            // becomes the item's tag.
            line = text;
        } else if (literal) {
            // Inside a literal block the text is shown as it stands, fonts dropped.
            std::string plain;
            // Markdown reads no marks inside a fence, so inline_text is not used here: its
            // asterisks and backslashes would show.
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    if (line[i + 1] == 'f') {
                        i += 2;
                        continue;
                    }
                    plain += line[i + 1] == 'e' ? '\\' : line[i + 1];
                    ++i;
                    continue;
                }
                plain += line[i];
            }
            out << plain << "\n";
            continue;
        } else {
            line = inline_text(line);
        }
        if (tag_next) {
            // Two spaces at the line's end make a line break in Markdown, and the indent keeps the
            // description inside the item, below its tag.
            out << "- " << line << "  \n  ";
            tag_next = false;
        } else {
            out << line << "\n";
        }
    }
    // A page that ends inside .nf still gets its closing fence.
    if (literal) out << "```\n";
    return out.str();
}
