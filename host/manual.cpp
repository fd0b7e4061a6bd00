// The front-end's help and the manual page's generated sections.
#include "host/manual.h"

#include <cstdio>
#include <memory>

#include "output/program.h"
#include "script/help.h"

#ifndef BRELK_PACKAGE_VERSION
#error "the build passes the package's version"
#endif

namespace host {
namespace {

// CLI11's formatter, without the parser's notation: the validators'
// descriptions ("TEXT:DIR", "INT in [1 - 65535]"), "Excludes:" and "Needs:"
// lists and the repetition mark stay out of the option's name; its default
// goes behind the description.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_option_opts(const CLI::Option* option) const override {
        if (!option->get_option_text().empty()) return " " + option->get_option_text();
        if (option->get_type_size() == 0) return {};
        const std::string type = option->get_type_name();
        const std::string own = type.substr(0, type.find(':'));
        return own.empty() ? std::string() : " " + own;
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        std::string description = option->get_description();
        if (!option->get_default_str().empty())
            description.append(" (default: ").append(option->get_default_str()).append(")");
        return description;
    }
};

} // namespace

std::string manualSections() {
    std::string out = manualCommandsSection();
    out.append("[VERSION]\n")
        .append("This page describes brelk ")
        .append(programVersion)
        .append(" (the program's version string, which \\fB\\-\\-version\\fR prints and the "
                "dialog's caption shows), from the package brelk " BRELK_PACKAGE_VERSION ".\n");
    return out;
}

void prepareHelp(CLI::App& app) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.add_option_function<std::string>(
           "--man-sections",
           [](const std::string& file) {
               std::FILE* f = std::fopen(file.c_str(), "wb");
               const std::string text = manualSections();
               const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
               if ((f && std::fclose(f) != 0) || !written)
                   throw CLI::RuntimeError("--man-sections: cannot write " + file, 2);
               throw CLI::Success();
           },
           "Write the manual page's generated sections to FILE and exit")
        ->group("");
}

} // namespace host
