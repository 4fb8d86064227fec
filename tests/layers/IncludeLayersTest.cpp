// Holds the code to the layer table of docs/architecture.md: every quoted #include of a
// library's sources names its own folder or a library it depends on (directly or
// further down), and a library marked without Qt includes no Qt header. A new folder
// must be entered in the table before its sources pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One row of the layer table. The name is the first backticked text of the library cell, or the
// whole cell when it has none. The depends-on entries may be library names or backend folders
// (those holding a '/'), and Reach follows only the names it finds in the table. qt is true for
// any Qt cell other than exactly "none", an empty cell included.
struct Layer {
    std::string name;
    std::vector<std::string> folders;  // relative to the source root, each ending in '/'
    std::vector<std::string> dependsOn;
    bool qt = false;
};

// Strips spaces and tabs at both ends only, so "  `core` " becomes "`core`". A cell of nothing but
// blanks gives an empty string rather than a substring taken from npos.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Collects every backticked run of a cell in order: "`a/`, `b/`" gives {"a/", "b/"}. A cell
// without backticks gives an empty list.
std::vector<std::string> Quoted(const std::string& cell) {
    std::vector<std::string> names;
    static const std::regex kTick("`([^`]+)`");
    for (std::sregex_iterator it(cell.begin(), cell.end(), kTick), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

// The rows of the table under "## Layers": library | folder(s) | depends on | Qt.
std::vector<Layer> ReadLayerTable(const fs::path& architecture) {
    // If the file cannot be opened, getline fails at once and the table comes back empty; the
    // first test's size check reports that.
    std::ifstream in(architecture);
    std::vector<Layer> layers;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // Once inside the section, the next level-two heading ends the read. A "### " heading does
        // not match "## " at position 0, so subheadings inside the section do not end it.
        if (line.rfind("## ", 0) == 0) {
            if (inSection) break;
            inSection = line == "## Layers";
            continue;
        }
        if (!inSection || line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        // Dropping the leading pipe makes the library the first cell. A trailing pipe yields no
        // empty extra cell, because getline fails once nothing follows the last delimiter.
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(Trim(cell));
        // Rows with fewer than four columns, and the header row whose first cell reads "library",
        // are not layers.
        if (cells.size() < 4 || cells[0] == "library") continue;
        Layer layer;
        const auto names = Quoted(cells[0]);
        layer.name = names.empty() ? cells[0] : names.front();
        layer.folders = Quoted(cells[1]);
        layer.dependsOn = Quoted(cells[2]);
        layer.qt = cells[3] != "none";
        layers.push_back(layer);
    }
    return layers;
}

class LayerMap {
public:
    // A name given twice maps to its later row.
    explicit LayerMap(std::vector<Layer> layers) : m_layers(std::move(layers)) {
        for (std::size_t i = 0; i < m_layers.size(); ++i) m_byName[m_layers[i].name] = i;
    }

    const std::vector<Layer>& Layers() const { return m_layers; }

    // The layer whose folder is the longest prefix of `path`, or null.
    const Layer* Owner(const std::string& path) const {
        // The strict comparison keeps the first row on equal lengths, and the longest match lets a
        // nested folder win over its parent: with "a/" and "a/b/" listed, "a/b/x.h" belongs to
        // "a/b/". Matching is a plain string prefix, which is why the first test demands that each
        // folder end in '/'.
        const Layer* best = nullptr;
        std::size_t bestLength = 0;
        for (const Layer& layer : m_layers)
            for (const std::string& folder : layer.folders)
                if (path.rfind(folder, 0) == 0 && folder.size() > bestLength) {
                    best = &layer;
                    bestLength = folder.size();
                }
        return best;
    }

    // The layer itself and everything it depends on, down to the bottom.
    std::set<std::string> Reach(const Layer& from) const {
        // A depth-first walk over an explicit stack, where seen keeps cycles and shared
        // dependencies from being visited twice. Names not found in the table are skipped before
        // insertion, so backend folders never appear in the result.
        std::set<std::string> seen{from.name};
        std::vector<const Layer*> open{&from};
        while (!open.empty()) {
            const Layer* layer = open.back();
            open.pop_back();
            for (const std::string& dep : layer->dependsOn) {
                const auto it = m_byName.find(dep);
                if (it == m_byName.end() || !seen.insert(dep).second) continue;
                open.push_back(&m_layers[it->second]);
            }
        }
        return seen;
    }

    bool Known(const std::string& name) const { return m_byName.count(name) != 0; }

private:
    std::vector<Layer> m_layers;
    std::map<std::string, std::size_t> m_byName;
};

// ZEL_SOURCE_DIR comes from the build, so the test reads the source tree it was built from.
const fs::path kRoot = ZEL_SOURCE_DIR;

LayerMap LoadLayers() { return LayerMap(ReadLayerTable(kRoot / "docs" / "architecture.md")); }

// The top folders that hold libraries: every source file under them belongs to a row.
std::set<std::string> TopFolders(const LayerMap& map) {
    // Keeps each folder up to and including its first slash, so "src/core/" adds "src/". Being a
    // set, a top shared by several rows is scanned once.
    std::set<std::string> tops;
    for (const Layer& layer : map.Layers())
        for (const std::string& folder : layer.folders)
            tops.insert(folder.substr(0, folder.find('/') + 1));
    return tops;
}

bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".c";
}

std::vector<std::string> Sources(const std::set<std::string>& tops) {
    std::vector<std::string> files;
    for (const std::string& top : tops) {
        // A top folder absent from disk is skipped here; the first test reports it instead.
        if (!fs::exists(kRoot / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / top))
            if (entry.is_regular_file() && IsSource(entry.path()))
                files.push_back(fs::relative(entry.path(), kRoot).generic_string());
    }
    // Sorted so the fault report comes out in a stable order.
    std::sort(files.begin(), files.end());
    return files;
}

// Headers made by the build (the version), which every layer may include.
bool IsGenerated(const std::string& include) { return include.rfind("zel/", 0) == 0; }

}  // namespace

TEST(IncludeLayers, TheTableNamesFoldersAndOnlyKnownLibraries) {
    const LayerMap map = LoadLayers();
    // Fewer than five rows means the section was not found or not parsed, which would make the
    // second test pass vacuously.
    ASSERT_GE(map.Layers().size(), 5u) << "no layer table found in docs/architecture.md";
    for (const Layer& layer : map.Layers()) {
        EXPECT_FALSE(layer.folders.empty()) << layer.name << " names no folder";
        for (const std::string& folder : layer.folders) {
            EXPECT_EQ(folder.back(), '/') << layer.name << ": " << folder;
            EXPECT_TRUE(fs::is_directory(kRoot / folder)) << layer.name << ": " << folder;
        }
        for (const std::string& dep : layer.dependsOn) {
            if (dep.find('/') != std::string::npos) continue;  // a backend folder, not a library
            EXPECT_TRUE(map.Known(dep)) << layer.name << " depends on unknown " << dep;
        }
    }
}

TEST(IncludeLayers, EveryIncludeStaysInItsLayerOrBelow) {
    const LayerMap map = LoadLayers();
    // kQuoted takes the name inside quotes at line start, allowing blanks around '#'. kQt matches
    // an angle include starting with Q, such as <QString>, or any path under a Qt-named folder.
    static const std::regex kQuoted(R"(^\s*#\s*include\s+"([^"]+)\")");
    static const std::regex kQt(R"(^\s*#\s*include\s+<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>)");
    std::vector<std::string> faults;
    for (const std::string& file : Sources(TopFolders(map))) {
        const Layer* own = map.Owner(file);
        // A file no row owns cannot have its reach computed, so it is reported and its lines are
        // not checked.
        if (own == nullptr) {
            faults.push_back(file + ": its folder is not in the layer table");
            continue;
        }
        const std::set<std::string> reach = map.Reach(*own);
        std::ifstream in(kRoot / file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string where = file + ":" + std::to_string(number) + ": ";
            std::smatch match;
            if (std::regex_search(line, match, kQuoted)) {
                const std::string include = match[1];
                // A bare name is the file's own folder.
                if (include.find('/') == std::string::npos || IsGenerated(include)) continue;
                // An include path is resolved against the table as if it were relative to the
                // source root.
                const Layer* target = map.Owner(include);
                if (target == nullptr)
                    faults.push_back(where + include + " is in no layer");
                else if (reach.count(target->name) == 0)
                    faults.push_back(where + own->name + " may not include " + include + " (" +
                                     target->name + ")");
            } else if (!own->qt && std::regex_search(line, match, kQt)) {
                faults.push_back(where + own->name + " is without Qt but includes <" +
                                 std::string(match[1]) + ">");
            }
        }
    }
    std::string report;
    for (const std::string& fault : faults) report += fault + "\n";
    // All faults are gathered first so one failure lists every offending line.
    EXPECT_TRUE(faults.empty()) << report;
}
