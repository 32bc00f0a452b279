#pragma once
// A document of its own for each run of drawing. librsvg walks the whole document for every
// element it draws or measures, so drawing a package's runs from one document costs about runs
// times elements; a run's own document holds only what drawing it needs, and the runs of a package
// can then be drawn on many threads at once, one librsvg handle each.

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::svg {

// The document as one line of UTF-8 text, no declaration: as a run's document is handed on.
std::string document_text(const pugi::xml_document& doc);

class LeafDocuments {
  public:
    // `doc` is the prepared copy of the package (references already made safe); it must outlive
    // this object and stay unchanged while it is used.
    explicit LeafDocuments(const pugi::xml_document& doc);

    // The text of a document that draws `leaf` (an element of `doc`) exactly as the whole
    // document does: the root with its attributes, the leaf's ancestors with their attributes but
    // no other children, the leaf itself, every element that those refer to by id (gradients,
    // clip paths, masks, filters, <use> targets), transitively, and the style sheets that may
    // apply to any of them. A sheet whose every rule names classes or ids goes only into the
    // documents holding one of them, so a large sheet is not parsed again for every run.
    // `sheet_bytes`, if given, grows by the bytes of the style sheets copied.
    std::string text_for(pugi::xml_node leaf, size_t* sheet_bytes = nullptr) const;
    // The same document, built into `out` (empty) instead of written out as text.
    void copy_for(pugi::xml_node leaf, pugi::xml_document& out,
                  size_t* sheet_bytes = nullptr) const;

    // What a style sheet's rules can match: `everywhere` unless every rule's selector ends in a
    // class or an id (then those names).
    struct SheetReach {
        bool everywhere = false;
        std::unordered_set<std::string> names;  // ".class" and "#id"
    };
    static SheetReach reach_of(std::string_view css);

  private:
    struct Sheet {
        pugi::xml_node element;
        SheetReach reach;
        size_t bytes;
    };
    pugi::xml_node root_;
    std::unordered_map<std::string, pugi::xml_node> by_id_;  // the first element with each id
    std::vector<Sheet> style_sheets_;
};

}  // namespace platform::svg
