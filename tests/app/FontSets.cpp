/*
 * Picks one named set of font files from an environment variable and makes fontconfig see nothing
 * else. The name is looked up in a table, the set's files are checked on disk, then links to them
 * and a small configuration go into a temporary folder that FONTCONFIG_FILE points at. Three
 * function-local statics hold the chosen name, the set and the reason it can't be used, and the
 * query functions answer from these. The set-up therefore has to run before the queries and before
 * fontconfig starts.
 */
#include "FontSets.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace velqor::apptest {
namespace {

struct FontSet {
    const char* name;
    const char* packages;
    const char* family; // the family the window's font comes out in
    std::vector<const char*> files;
};

const FontSet FONT_SETS[] = {
    {"dejavu-droid",
     "fonts-dejavu-core fonts-droid-fallback",
     "Droid Sans Fallback",
     {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"}},
    {"noto-cjk",
     "fonts-noto-cjk",
     "Noto Sans CJK",
     {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"}},
    {"wqy-microhei",
     "fonts-wqy-microhei",
     "WenQuanYi Micro Hei",
     {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"}},
};

std::string& ChosenName() {
    static std::string name;
    return name;
}

const FontSet*& Chosen() {
    static const FontSet* chosen = nullptr;
    return chosen;
}

std::optional<std::string>& Missing() {
    static std::optional<std::string> missing;
    return missing;
}

} // namespace

void UseFontSetFromEnvironment() {
    const char* wanted = std::getenv("VELQOR_TEST_FONT_SET");
    if (!wanted || !*wanted)
        return;
    ChosenName() = wanted;
    const FontSet* set = nullptr;
    for (const FontSet& s : FONT_SETS)
        if (ChosenName() == s.name)
            set = &s;
    // An unknown name stays readable through FontSetName, but no set is chosen and the reason is
    // kept.
    if (!set) {
        Missing() = "no font set is named " + ChosenName();
        return;
    }
    Chosen() = set;
    for (const char* file : set->files) {
        if (!std::filesystem::exists(file)) {
            Missing() = std::string("font set ") + set->name + " needs " + file +
                        " (Debian: " + set->packages + ")";
            return;
        }
    }
    // Lives as long as the process: fontconfig reads the folder until the end.
    static QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    const std::filesystem::path fonts = root / "fonts";
    std::filesystem::create_directories(fonts);
    // The links share one flat folder, so file names within a set must differ: create_symlink
    // throws when the name is taken.
    for (const char* file : set->files)
        std::filesystem::create_symlink(file, fonts / std::filesystem::path(file).filename());
    // The system's rules (aliases, hinting) apply, but only this set's files
    // are there, and the cache stays in the folder.
    std::ofstream conf(root / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         << "  <dir>" << fonts.string() << "</dir>\n"
         << "  <cachedir>" << (root / "cache").string() << "</cachedir>\n"
         << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
         << "</fontconfig>\n";
    // Closed first, so the whole configuration is on disk before the variable names it.
    conf.close();
    qputenv("FONTCONFIG_FILE", QByteArray::fromStdString((root / "fonts.conf").string()));
}

std::optional<std::string> FontSetMissing() {
    return Missing();
}

std::string FontSetName() {
    return ChosenName();
}

std::string FontSetFamily() {
    // The set is stored before its files are checked, so a chosen set alone does not mean it is in
    // use.
    return Chosen() && !Missing() ? Chosen()->family : "";
}

} // namespace velqor::apptest
