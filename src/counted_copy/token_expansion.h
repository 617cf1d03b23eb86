// The token language of the counted-copy mode: a block turned into its copy for a count.
#pragma once

#include "text/text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The message for an "@" that no later "@" closes; it has no line end.
inline constexpr std::string_view no_ending_at_message = "No ending @";

/// What a token is, found once with its block.
enum class TokenKind : std::uint8_t { count, sum, product, item, numbered_list };

/// A token of a block, placed by its distance from the token before it.
struct CountedCopyToken {
    std::uint32_t literal;  // the bytes between the previous token (or the block's start) and this "@"
    std::uint32_t length;   // the bytes between this token's two "@"
    std::int64_t value;     // a sum's or product's operand; a list token's item length
    TokenKind kind;
};

/// Numbered lists lately expanded for low counts, kept by token text and count.
struct RecentLists {
    struct List {
        std::string token;
        std::int32_t count = 0;  // 0 while unused
        std::string expansion;
    };
    std::array<List, 4> lists;
    std::size_t next = 0;  // the list replaced next
};

/// A block checked once for its copies, keeping each numbered list as grown for the last count.
struct CountedCopyBlock {
    std::string_view text;                 // the block text, which must outlive this
    std::string fault;                     // the message of the block's first fault, or ""
    bool indexed = false;                  // whether tokens holds every token of the block
    std::vector<CountedCopyToken> tokens;
    std::size_t numbered_lists = 0;        // list tokens whose item template holds "%%"
    std::vector<std::string> lists;        // each of them expanded for listed_count
    std::int64_t listed_count = 0;
    RecentLists recent;                    // kept from block to block: they depend on no block
};

/// The message for a "+" or "*" number token whose operand is no signed 32-bit number.
std::string bad_operand_message(std::string_view token);

/// Reads an int as stream input does (blanks, sign, digits); false without digits or out of range.
bool read_operand(std::string_view text, std::int32_t& value);

/// The message of the first fault among the tokens of block, from left to right, or "".
std::string counted_copy_fault(std::string_view block);

/// Checks the tokens of block from left to right, keeping the first fault's message.
CountedCopyBlock parse_counted_copy_block(std::string_view block);

/// The same into parsed, whose memory is used again.
void parse_counted_copy_block(std::string_view block, CountedCopyBlock& parsed);

/// Writes the copy of a fault-free block for count (0 or more).
void write_counted_copy(CountedCopyBlock& block, std::int32_t count, ByteWriter& out);

/// Appends the copy of a fault-free block for count (0 or more).
void append_counted_copy(CountedCopyBlock& block, std::int32_t count, std::string& out);

/// Writes the copy of a fault-free block for count, keeping only recent lists for later copies.
void write_counted_copy_once(std::string_view block, std::int32_t count, RecentLists& recent, ByteWriter& out);

/// Replaces copy by block expanded for count; returns "" or the message of the first fault.
std::string expand_counted_copy(std::string_view block, std::int32_t count, std::string& copy);
