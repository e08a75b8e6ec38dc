// The floors of the exchange document: bare pugixml programs over the same files vantrel-cli reads and
// writes. Each prints the seconds of its measured work (reading the whole file included).
//
//   floor_xml parse FILE            parse the file into a tree (what check must at least do)
//   floor_xml loadsave FILE OUT     parse it and save the tree, tab-indented (what convert must do)
//   floor_xml build FILE OUT        read FILE's shape aside (untimed), then build a new tree of the same
//                                   elements and texts and save it (what prepare's export must do)

#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

constexpr unsigned kParse = pugi::parse_default | pugi::parse_declaration;

bool load(pugi::xml_document& doc, const char* file) {
    const pugi::xml_parse_result r = doc.load_file(file, kParse);
    if (!r) std::fprintf(stderr, "floor_xml: %s: %s\n", file, r.description());
    return bool(r);
}

bool save(const pugi::xml_document& doc, const char* file) {
    if (doc.save_file(file, "\t", pugi::format_default, pugi::encoding_utf8)) return true;
    std::fprintf(stderr, "floor_xml: cannot write %s\n", file);
    return false;
}

// The shape of a tree: its elements in document order, each with its depth, name and text.
struct Element {
    int depth;
    std::string name;
    std::string text;
};

void flatten(pugi::xml_node node, int depth, std::vector<Element>& out) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        out.push_back({depth, child.name(), child.text().get()});
        flatten(child, depth + 1, out);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "parse" && argc == 3) || ((mode == "loadsave" || mode == "build") && argc == 4))) {
        std::fprintf(stderr, "usage: floor_xml parse FILE | loadsave FILE OUT | build FILE OUT\n");
        return 2;
    }
    if (mode == "build") {
        std::vector<Element> shape;
        {
            pugi::xml_document source;
            if (!load(source, argv[2])) return 1;
            flatten(source, 0, shape);
        }
        const auto start = std::chrono::steady_clock::now();
        pugi::xml_document doc;
        pugi::xml_node decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "utf-8";
        std::vector<pugi::xml_node> open{doc};
        for (const Element& e : shape) {
            open.resize(static_cast<size_t>(e.depth) + 1);
            pugi::xml_node node = open.back().append_child(e.name.c_str());
            if (!e.text.empty()) node.text().set(e.text.c_str());
            open.push_back(node);
        }
        if (!save(doc, argv[3])) return 1;
        std::printf("%.6f %zu elements\n", seconds(start), shape.size());
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    pugi::xml_document doc;
    if (!load(doc, argv[2])) return 1;
    if (mode == "loadsave" && !save(doc, argv[3])) return 1;
    std::printf("%.6f\n", seconds(start));
    return 0;
}
