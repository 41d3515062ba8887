#pragma once
// Help > Manual (F1): the user's manual (the README and the documents beside it) and the
// manual pages of the three programs, read in a window of the program's own, so that it works
// where no browser or man reader is installed.

#include <string>
#include <string_view>
#include <vector>

struct ManualDocument {
    std::string title;  // what the chooser shows: "User manual", "solvanti-cli(1)"
    std::string path;   // the file
    bool man_page = false;
};

// The documents of the manual folder `dir` and its subfolders, in the order a reader wants
// them: the README as "User manual" first, then the other Markdown documents by title, then
// the manual pages (*.1). Empty when the folder holds none.
std::vector<ManualDocument> manual_documents(const std::string& dir);

// A manual page's roff source as Markdown to show: the title and sections as headings, bold
// and italic kept, the tagged paragraphs of the options as items. Knows the few requests the
// program's own pages use (.TH .SH .SS .PP .LP .TP .IP .B .I .BI .BR .IR .RB .RI .nf .fi .br),
// drops others and comments.
std::string man_page_to_markdown(std::string_view roff);

// Commit (Help > Manual, F1): opens the manual window over the main window, or raises it.
int show_manual(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
