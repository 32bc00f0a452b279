/*
 * Checks style declarations and whole style sheets against the lists and limits of rule_table.h,
 * and answers with the first breach as an error line, or an empty string. A sheet loses its
 * comments, then is walked rule by rule: the text before each block is split at commas into
 * selectors, and the block goes through the same declaration check that serves style attributes,
 * with a stricter flag. Nothing is kept between calls except the caller's selector count, which
 * must be carried from sheet to sheet of one package and start at zero for the next.
 */
#include "platform/svg/style_rule.h"

#include <cctype>

#include "platform/svg/rule_table.h"
#include "platform/svg/text.h"

namespace platform::svg {

namespace {

constexpr std::string_view kSelectorForms =
    "only names, classes and ids joined by ' ' or '>' are allowed";

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower on a negative char, as a UTF-8 byte may be, is undefined.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The sheet without its comments, which may stand anywhere.
std::string without_comments(std::string_view sheet) {
    std::string out;
    size_t pos = 0;
    while (pos < sheet.size()) {
        const size_t open = sheet.find("/*", pos);
        out.append(sheet.substr(pos, open - pos));
        if (open == std::string_view::npos) break;
        const size_t close = sheet.find("*/", open + 2);
        // A comment left open swallows the rest of the sheet.
        if (close == std::string_view::npos) break;
        out += ' ';
        pos = close + 2;
    }
    return out;
}

// Bytes from 0x80 up count, so UTF-8 names pass whole. A backslash does not, so a selector with a
// CSS escape is refused.
bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A selector of compounds (a name or '*', then .class and #id parts) joined by combinators.
bool plain_selector(std::string_view s, size_t& compounds) {
    compounds = 0;
    size_t i = 0;
    bool after_combinator = true;  // a compound must come next
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == '>') {
            if (c == '>') {
                if (after_combinator) return false;  // "> a" or "a > > b"
                after_combinator = true;
            } else if (!after_combinator) {
                // A space may stand beside '>' or be the descendant combinator itself.
                size_t next = s.find_first_not_of(" \t\r\n", i);
                // Trailing space ends the selector with no compound owed, whereas a trailing '>'
                // leaves one owed and fails the last test.
                if (next == std::string_view::npos) break;
                // In "a b" the space itself is the combinator. In "a > b" it is skipped and '>'
                // sets the flag instead; setting it here too would make that '>' look doubled.
                if (s[next] != '>') after_combinator = true;
                i = next;
                continue;
            }
            ++i;
            continue;
        }
        // This also stops "a:hover": the ':' ends the compound "a", and what follows has no
        // combinator before it.
        if (!after_combinator) return false;  // two compounds with nothing between
        size_t parts = 0;
        if (c == '*') {
            ++i;
            ++parts;
        }
        // Takes the parts of one compound, so "g.a#b" has three parts but counts as one compound.
        for (;;) {
            const bool marked = i < s.size() && (s[i] == '.' || s[i] == '#');
            const size_t start = i + (marked ? 1 : 0);
            size_t end = start;
            while (end < s.size() && name_char(s[end])) ++end;
            if (end == start) {
                if (marked) return false;  // "." or "#" alone
                break;
            }
            // Names are read to their end, so an unmarked one can only follow a '*', as in "*a".
            if (!marked && parts > 0) return false;  // a name after a class
            i = end;
            ++parts;
        }
        if (parts == 0) return false;  // ':', '[', '+', '~' and every other form
        ++compounds;
        after_combinator = false;
    }
    return compounds > 0 && !after_combinator;
}

}  // namespace

bool listed(std::string_view list, std::string_view word) {
    for (std::string_view w : split_list(list)) {
        if (w == word) return true;
    }
    return false;
}

std::string declarations_breach(std::string_view declarations, const std::string& where,
                                bool in_sheet) {
    size_t pos = 0;
    while (pos < declarations.size()) {
        size_t semi = find_unquoted(declarations, pos, ';');
        if (semi == std::string_view::npos) semi = declarations.size();
        const std::string_view part = declarations.substr(pos, semi - pos);
        pos = semi + 1;
        const size_t colon = part.find(':');
        if (colon == std::string_view::npos) continue;  // not a declaration: ignored
        // CSS property names ignore case but listed() compares exactly, so "FILL" must become
        // "fill" first.
        const std::string property = lower(trim(part.substr(0, colon)));
        if (!listed(kProperties, property)) {
            return where + ": the property " + quoted(property) + " is not allowed";
        }
        if (in_sheet && listed(kReferringProperties, property)) {
            std::string why = where;
            why += ": ";
            why += property;
            why += " is not allowed in a style sheet (a rule may give it to every element)";
            return why;
        }
    }
    return {};
}

// The count grows by one for each selector between commas, repeats included: "a, b" adds two.
std::string sheet_breach(std::string_view text, size_t& selectors) {
    const std::string sheet = without_comments(text);
    const std::string_view s = sheet;
    size_t pos = 0;
    for (;;) {
        pos = s.find_first_not_of(" \t\r\n", pos);
        if (pos == std::string_view::npos) return {};
        if (s[pos] == '@') {
            size_t end = pos + 1;
            while (end < s.size() && name_char(s[end])) ++end;
            const std::string at = lower(s.substr(pos, end - pos));
            if (at != "@import") return "<style>: " + quoted(at) + " rules are not allowed";
            const size_t semi = find_unquoted(s, end, ';');
            // An @import without its ';' takes in the rest of the text, so no rule is left to
            // check.
            if (semi == std::string_view::npos) return {};
            pos = semi + 1;
            continue;
        }
        const size_t open = find_unquoted(s, pos, '{');
        if (open == std::string_view::npos) return {};  // no block: CSS ignores the text
        size_t close = find_unquoted(s, open + 1, '}');
        if (close == std::string_view::npos) close = s.size();  // a block left open runs on
        const std::string_view block = s.substr(open + 1, close - open - 1);
        // In "a { b { } }" the first '}' closes the inner block, so the inner '{' shows up here. A
        // block left open before another rule is caught the same way.
        if (find_unquoted(block, 0, '{') != std::string_view::npos) {
            return "<style>: nested blocks are not allowed";
        }
        const std::string_view prelude = s.substr(pos, open - pos);
        size_t at = 0;
        for (;;) {
            const size_t comma = prelude.find(',', at);
            // Without a comma the length runs past the end and substr cuts it there. An empty
            // piece, as after "a,", has no compound and is refused.
            const std::string_view selector = trim(prelude.substr(at, comma - at));
            size_t compounds = 0;
            if (!plain_selector(selector, compounds)) {
                return "<style>: the selector " + quoted(selector) +
                       " is not allowed: " + std::string(kSelectorForms);
            }
            if (compounds > SheetLimits::kCompounds) {
                return "<style>: the selector " + quoted(selector) + " of " +
                       std::to_string(compounds) + " names: the limit is " +
                       std::to_string(SheetLimits::kCompounds);
            }
            if (++selectors > SheetLimits::kSelectors) {
                return "<style>: more than " + std::to_string(SheetLimits::kSelectors) +
                       " selectors";
            }
            if (comma == std::string_view::npos) break;
            at = comma + 1;
        }
        if (std::string why = declarations_breach(block, "<style>", true); !why.empty()) {
            return why;
        }
        // The block ran to the end of the sheet, so there is no '}' to step over.
        if (close >= s.size()) return {};
        pos = close + 1;
    }
}

}  // namespace platform::svg
