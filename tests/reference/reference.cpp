/*
 * Expands marked blocks of in-memory text into one copy for each count from 0 to a limit, in two
 * forms. The counted-copy run splits input into lines, takes whole-line @VARARGS@ … @ENDARGS@
 * blocks, and expands each @token@ in every copy through reference_counted_copy. That function
 * uses the number and list token helpers. The parameter-list run splits input into pieces that
 * keep their line ends, takes blocks from @VARARGS to @ENDVAR, and fills fixed placeholders
 * through reference_parameter_lists. Both runs return a ReferenceRun; on a missing end marker or a
 * bad token they add a message and set status 1.
 */
#include "reference.h"

#include <locale>
#include <sstream>
#include <vector>

// Replaces non-overlapping matches from left to right. The search resumes after the inserted text,
// so a replacement containing the pattern is not expanded again: replacing "a" with "aa" in "ab"
// gives "aab".
void reference_replace_all(std::string& text, const std::string& pattern, const std::string& replacement) {
    std::size_t position = 0;
    while (position < text.size()) {
        position = text.find(pattern, position);
        if (position == std::string::npos) return;
        text.replace(position, pattern.size(), replacement);
        position += replacement.size();
    }
}

namespace {

// Keeps the low 32 bits as a two's complement value, so 2147483647 + 1 becomes -2147483648.
std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Formatted stream input of an int in the classic locale.
bool read_int(const std::string& text, int& value) {
    // Leading spaces are skipped and text after the number is ignored, so "3x" reads 3; empty or
    // non-numeric text fails.
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    stream >> value;
    return !stream.fail();
}

// Splits the token at its last '|' into an item and a separator, so "a%%|, " with count 3 gives
// "a1, a2, a3". An item without %% appears once when count is positive, and any item gives empty
// text for count 0.
std::string list_token(const std::string& token, std::int32_t count) {
    std::string item = token;
    std::string separator;
    std::size_t bar = token.rfind('|');
    if (bar != std::string::npos) {
        item = token.substr(0, bar);
        separator = token.substr(bar + 1);
    }
    std::string text;
    if (item.find("%%") == std::string::npos) return count > 0 ? item : "";
    for (std::int32_t j = 1; j <= count; ++j) {
        std::string numbered = item;
        reference_replace_all(numbered, "%%", std::to_string(j));
        if (j > 1) text += separator;
        text += numbered;
    }
    return text;
}

}  // namespace

// The caller passes a token beginning with '$'. Only "$+N" and "$*N" change the value, which is
// computed in 64 bits and then wrapped: "$*3" with count 4 gives "12", while "$" or "$x" gives the
// count itself. The call fails only when the operand does not read as an int.
bool reference_number_token(const std::string& token, std::int32_t count, std::string& text) {
    std::int64_t value = count;
    if (token.size() > 2 && (token[1] == '+' || token[1] == '*')) {
        int operand;
        if (!read_int(token.substr(2), operand)) return false;
        value = token[1] == '+' ? std::int64_t{count} + operand : std::int64_t{count} * operand;
    }
    text = std::to_string(wrap(value));
    return true;
}

// Each @token@ pair is removed and its expansion inserted in its place, so "@@" inserts nothing.
// When an '@' has no partner, copy keeps the partly expanded text and message is set.
bool reference_counted_copy(const std::string& block, std::int32_t count, std::string& copy,
                            std::string& message) {
    copy = block;
    std::size_t h = copy.find('@');
    while (h != std::string::npos) {
        std::size_t e = copy.find('@', h + 1);
        if (e == std::string::npos) {
            message = "No ending @";
            return false;
        }
        std::string token = copy.substr(h + 1, e - h - 1);
        copy.erase(h, e - h + 1);
        std::string inserted;
        if (!token.empty() && token[0] == '$') {
            if (!reference_number_token(token, count, inserted)) {
                message = "Bad operand in @" + token + "@\n";
                return false;
            }
        } else {
            inserted = list_token(token, count);
        }
        copy.insert(h, inserted);
        // The search resumes at the start of the inserted text, so an '@' produced by an expansion
        // is read as an opening marker.
        h = copy.find('@', h);
    }
    return true;
}

// Builds four comma-separated lists for Param1 up to the count; count 2 gives classes "class
// Param1, class Param2" and invocations "p1, p2".
std::string reference_parameter_lists(std::string copy, std::int32_t count) {
    std::string count_text = std::to_string(count);
    std::string classes, selections, functions, invocations;
    for (std::int32_t i = 1; i <= count; ++i) {
        std::string n = std::to_string(i);
        std::string comma = i > 1 ? ", " : "";
        classes += comma + "class Param" + n;
        selections += comma + "Param" + n;
        functions += comma + "Param" + n + " p" + n;
        invocations += comma + "p" + n;
    }
    std::string separator = count > 0 ? ", " : "";
    std::string header = count > 0 ? "template<" + classes + ">" : "";
    std::string bracketed = count > 0 ? "<" + selections + ">" : "";
    // Rows are applied in order, with the comma and bracket forms before each bare placeholder.
    // With count 0, ", @SELARGS" vanishes along with its comma and "template<@CLASSARGS>" leaves
    // nothing; with count 1, ", @SELARGS" becomes ", Param1".
    const std::string rows[25][2] = {
        {"@NUM", count_text},
        {"template<@CLASSARGS>", header},
        {"template <@CLASSARGS>", header},
        {",@CLASSARGS", separator + classes},
        {", @CLASSARGS", separator + classes},
        {"@CLASSARGS, ", classes + separator},
        {"@CLASSARGS,", classes + separator},
        {"@CLASSARGS", classes},
        {"<@SELARGS>", bracketed},
        {"< @SELARGS >", bracketed},
        {",@SELARGS", separator + selections},
        {", @SELARGS", separator + selections},
        {"@SELARGS, ", selections + separator},
        {"@SELARGS,", selections + separator},
        {"@SELARGS", selections},
        {",@FUNCARGS", separator + functions},
        {", @FUNCARGS", separator + functions},
        {"@FUNCARGS, ", functions + separator},
        {"@FUNCARGS,", functions + separator},
        {"@FUNCARGS", functions},
        {",@INVOKEARGS", separator + invocations},
        {", @INVOKEARGS", separator + invocations},
        {"@INVOKEARGS, ", invocations + separator},
        {"@INVOKEARGS,", invocations + separator},
        {"@INVOKEARGS", invocations},
    };
    for (const auto& row : rows) reference_replace_all(copy, row[0], row[1]);
    return copy;
}

namespace {

// k line ends give k + 1 lines, without their line ends.
std::vector<std::string> lines_of(const std::string& input) {
    // Starts with one empty line, so empty input still gives one line.
    std::vector<std::string> lines(1);
    for (char c : input) {
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    return lines;
}

// Each piece keeps its line end; the text after the last line end is a piece when not empty.
std::vector<std::string> pieces_of(const std::string& input) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : input) {
        piece += c;
        if (c == '\n') {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// Also accepts the line with a trailing carriage return, for input with CRLF line ends.
bool is_marker(const std::string& line, const std::string& marker) {
    return line == marker || line == marker + "\r";
}

// Output gathered before the failure stays in the returned run.
ReferenceRun failed(ReferenceRun run, const std::string& message) {
    run.messages += message;
    run.status = 1;
    return run;
}

}  // namespace

// exhausted turns true once the last line is taken. Each line outside a block is written back with
// a line end, so input "a\n" gives lines "a" and "" and output "a\n\n".
ReferenceRun reference_counted_copy_run(const std::string& input, std::int32_t count_limit) {
    ReferenceRun run;
    std::vector<std::string> lines = lines_of(input);
    std::size_t next = 0;
    bool exhausted = false;
    while (!exhausted) {
        std::string line = lines[next++];
        exhausted = next == lines.size();
        // Markers match only as whole lines, and the marker lines themselves are never written.
        if (!is_marker(line, "@VARARGS@")) {
            run.output += line + "\n";
            continue;
        }
        std::string block;
        for (;;) {
            if (exhausted) return failed(run, "No matching @ENDARGS@ !\n");
            line = lines[next++];
            exhausted = next == lines.size();
            if (is_marker(line, "@ENDARGS@")) break;
            block += line + "\n";
        }
        // The 64-bit counter lets count_limit be INT32_MAX without overflow. A negative limit
        // writes no copies, so the block is dropped.
        for (std::int64_t count = 0; count <= count_limit; ++count) {
            std::string copy, message;
            if (!reference_counted_copy(block, static_cast<std::int32_t>(count), copy, message))
                return failed(run, message);
            run.output += copy;
        }
    }
    return run;
}

ReferenceRun reference_parameter_list_run(const std::string& input, std::int32_t count_limit) {
    ReferenceRun run;
    std::vector<std::string> pieces = pieces_of(input);
    std::size_t next = 0;
    while (next < pieces.size()) {
        std::string piece = pieces[next++];
        // A piece starting with @VARARGS opens a block whatever follows on its line. The block
        // runs to the next piece starting with @ENDVAR, and both marker pieces are dropped.
        if (piece.rfind("@VARARGS", 0) != 0) {
            run.output += piece;
            continue;
        }
        std::string block;
        for (;;) {
            if (next == pieces.size()) return failed(run, "No matching @ENDVAR !!??\n");
            piece = pieces[next++];
            if (piece.rfind("@ENDVAR", 0) == 0) break;
            block += piece;
        }
        // Each copy, for counts 0 to count_limit, is headed by a line such as "//N=2".
        for (std::int64_t count = 0; count <= count_limit; ++count) {
            run.output += "//N=" + std::to_string(count) + "\n";
            run.output += reference_parameter_lists(block, static_cast<std::int32_t>(count));
        }
    }
    return run;
}
