// Whole family runs worked out by hand from the language's rules: each case gives a template,
// a count limit and what the run must give. Kept apart from any test so that every
// implementation of the mode can be held to the same table.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

// Long runs of one text, for the rows on how deep an expression nests.
#define FAMILY_CASES_TIMES_10(text) text text text text text text text text text text
// Three nested tens give 10*10*10 = 1000 copies, pasted side by side as string literals that the
// compiler joins into one. The depth rows rest on that exact count. 1000 "(" or 1000 "-" before 7
// still give 7. One more "(", or a "-" after 1000 "!", makes 1001 levels and a Bad expression. A
// chain nests nothing: "1" and 1000 "+1" give 1001, "2" and 1000 "-1" give -998, and 1000 "*-1"
// give 1. Both macros are undefined after the table.
#define FAMILY_CASES_TIMES_1000(text) FAMILY_CASES_TIMES_10(FAMILY_CASES_TIMES_10(FAMILY_CASES_TIMES_10(text)))

// One hand-worked run: a template, the N it is run with, and the output, messages and status it
// must give. Rows that fault also fix how much output comes before the fault. Copies written
// before a fault of value stay: with N = 1, "@=9223372036854775807+i@" writes its i = 0 copy and
// then reports Overflow. A block with a fault found while reading it writes none of its copies,
// though text ahead of it stays, as the "a\n" of i_in_a_block_range shows.
struct FamilyCase {
    // Names the rule the row guards, in lowercase words joined by underscores.
    std::string_view name;
    // The template, run as given. Line ends may be "\n" or "\r\n", and a last line without a line
    // end still counts. Only lines between a start marker and @ENDARGS@ are expanded. Outside
    // them, tokens, "@@" and region lines are copied as they stand: "keep @@ and @=1@" in
    // literal_at_inside_blocks_only and "@IF 1@" in regions come out unchanged.
    std::string_view input;
    // N for the run. A plain "@VARARGS@" block writes one copy for each i from 0 to N, so N = 2
    // gives c0, c1, c2 and N = -1 gives none. A block with its own range meets N only where its
    // bounds name it: at N = -1, "@VARARGS N..N@" writes just n-1. Block bounds and values are
    // 64-bit. iter's number token wraps at 32 bits, so @$+1@ at 2147483647 writes -2147483648, and
    // @$@ itself reports Overflow at i = 2147483648.
    std::int32_t count_limit;
    // Everything the run writes. On success it ends with the template's last line plus "\n", even
    // when that line is empty. So a template ending in "@ENDARGS@\n" gives output ending in
    // "\n\n", and one ending in "end" gives "end\n". A row with a fault has no such closing "\n":
    // missing_end_marker writes only "a\n".
    std::string_view output;
    // What the run reports, empty when it succeeds. Each message names one fault and quotes the
    // token or line it was found in, leaving out the line's "\r": " @ENDARGS@ \r\n" is quoted as "
    // @ENDARGS@ ". When faults meet, these rows fix which one is reported. A fault of value in an
    // earlier block's copies comes before a later bad marker line. A start or end marker line with
    // blanks inside a block comes before that block's syntax faults. A region line with blanks
    // takes its place among them in text order.
    std::string_view messages;
    // The exit status: in every row 0 where messages is empty and 1 where it is not.
    int status;
};

// A test framework prints a case by its name, not by its bytes, so that the list of tests says
// which rule each guards.
inline void PrintTo(const FamilyCase& family_case, std::ostream* out) {
    *out << family_case.name;
}

// Declared inline constexpr, so every translation unit that includes the header shares one table,
// built at compile time. The first row fixes the expression rules, with i = 2 and N = 4. "@=-7/2@"
// gives -3 and "@=-7%3@" gives -1, so division and remainder truncate toward zero, and "@=7%-3@"
// gives 1. "@=3>2>1@" gives 0, since 3>2 is 1 and 1>1 is 0. "@=1||1/0@" gives 1 without ever
// dividing, and "@=i*N-1@" gives 2*4-1 = 7.
inline constexpr FamilyCase family_cases[] = {
    // Expressions.
    {"precedence_rounding_and_short_circuit",
     "@VARARGS 2..2@\n"
     "@=1+2*3@ @=(1+2)*3@ @=-7/2@ @=-7%3@ @=7%-3@ @=1--1@ @=-(2-5)*-2@ @=2<3==1@ @=3>2>1@ @=1<=1@ "
     "@=2>=3@ @=1!=1@ @=!0+!5@ @=1||0&&0@ @=0||5@ @=2&&3@ @=1||1/0@ @=0&&1/0@ @=i*N-1@\n"
     "@ENDARGS@\n",
     4, "7 9 -3 -1 1 2 -6 1 0 1 0 0 1 1 1 1 1 0 7\n\n", "", 0},
    {"white_space_between_symbols_and_leading_zeros",
     "@VARARGS@\n@= 010\t+\r\n(i)\f* \v2 @|@=i>=1&&i<=1||i!=i@\n@ENDARGS@", 1, "10|0\n12|1\n", "", 0},
    {"extreme_values_that_fit",
     "@VARARGS 0..0@\n"
     "@=-9223372036854775807-1@ @=3037000499*3037000499@ @=-4611686018427387904*2@ "
     "@=-3037000499*-3037000499@ @=4611686018427387904*-2@ @=(-9223372036854775807-1)/2@ @=9223372036854775807%-2@\n"
     "@ENDARGS@\n",
     0,
     "-9223372036854775808 9223372030926249001 -9223372036854775808 9223372030926249001 -9223372036854775808 "
     "-4611686018427387904 1\n\n",
     "", 0},

    // Literal "@" and iter's number token.
    {"literal_at_inside_blocks_only",
     "keep @@ and @=1@\n@VARARGS 0..0@\n/// @@param x @@return@@\n@ENDARGS@\n", 3,
     "keep @@ and @=1@\n/// @param x @return@\n\n", "", 0},
    {"escaped_at_in_list_items_and_separators",
     "@VARARGS@\n/// @a%@param a%%|\n/// %@@ x @[1..i]%@e b%%%@|%@,@ @y%|%%%@@ @$%@@ @c%@d|,@\n@ENDARGS@\n", 2,
     "///  x   0 \n/// a@param a1 x @e b1@ y% 1 c@d\n/// a@param a1\n/// @a@param a2 x @e b1@@,@e b2@ y% 2 c@d\n\n", "", 0},
    {"escaped_at_does_not_close_a_token", "@VARARGS@\nok @a%@ b\n@x@\n@ENDARGS@\n", 2, "", "No ending @", 1},
    {"number_token_keeps_its_meaning_and_wraps",
     "@VARARGS -1..1@\n@$@ @$+2@ @$*3@ @$-1@\n@ENDARGS@\n"
     "@VARARGS 2147483647..2147483647@\n@=i@ @$@ @$+1@ @$*2@\n@ENDARGS@\n",
     0, "-1 1 -3 -1\n0 2 0 0\n1 3 3 1\n2147483647 2147483647 -2147483648 -2\n\n", "", 0},

    // Block ranges.
    {"block_ranges_beside_the_plain_marker",
     "@VARARGS 1..N@\na@$@\n@ENDARGS@\n@VARARGS 0..N-1@\nb@$@\n@ENDARGS@\n@VARARGS@\nc@$@\n@ENDARGS@\n", 2,
     "a1\na2\nb0\nb1\nc0\nc1\nc2\n\n", "", 0},
    {"explicit_ranges_whatever_the_count_limit",
     "@VARARGS -2..-1@\nm@=i@\n@ENDARGS@\n@VARARGS 3..2@\nnone\n@ENDARGS@\n"
     "@VARARGS N..N@\nn@=i@\n@ENDARGS@\n@VARARGS@\nnever\n@ENDARGS@\nend",
     -1, "m-2\nm-1\nn-1\nend\n", "", 0},
    {"block_ranges_at_the_64_bit_limits",
     "@VARARGS 9223372036854775806..N*0+9223372036854775807@\nb@=i@\n@ENDARGS@\n"
     "@VARARGS -9223372036854775807-1..-9223372036854775807-1@\nm@=i@\n@ENDARGS@\n",
     1, "b9223372036854775806\nb9223372036854775807\nm-9223372036854775808\n\n", "", 0},
    {"block_range_with_blanks_and_crlf", "@VARARGS (N-1) .. 2*N @\r\nv@$@\r\n@ENDARGS@\r\n", 1,
     "v0\r\nv1\r\nv2\r\n\n", "", 0},

    // Lists.
    {"ranged_lists",
     "@VARARGS 2..2@\n"
     "template<@[0..i-1]class T%%|, @> get<@[1..i]%{j-1}|,@> @[1..3]x|-@ @[N..0]y|,@ (@[0..1]%%{x}|;@) "
     "@[1..2]a|%{@ @[1..2][%%]|@ @[-1..1]%{j*j}%%|+@\n"
     "@ENDARGS@\n",
     1, "template<class T0, class T1> get<0,1> x-x-x  (0{x};1{x}) a%{a [1][2] 1-1+00+11\n\n", "", 0},
    {"unranged_lists_with_item_expressions",
     "@VARARGS@\nf(@T%{j-1} a%%|, @) @%{i-j}%%|%{}@ @a|%{b|c}@ @y|%{@\n@ENDARGS@\n", 2,
     "f()   \nf(T0 a1) 01 a y\nf(T0 a1, T1 a2) 11%{}02 a y\n\n", "", 0},
    {"ranged_lists_of_any_length",
     "@VARARGS 0..0@\na@[-9223372036854775807-1..9223372036854775807]@b@[0-9223372036854775807..9223372036854775807]|@"
     "c@[9223372036854775807..9223372036854775807]%%|,@\n@ENDARGS@\n",
     0, "abc9223372036854775807\n\n", "", 0},
    {"list_item_takes_percent_percent_before_an_item_expression", "@VARARGS@\n@[1..2]a|%%{b|c}@\n@ENDARGS@\n", 0,
     "a|1{bc}a|2{b\n\n", "", 0},
    {"list_item_ends_at_its_last_bar", "@VARARGS@\n@[1..2]x|y|,@\n@ENDARGS@\n", 0, "x|y,x|y\n\n", "", 0},
    {"brackets_without_a_range_are_iter_lists",
     "@VARARGS 2..2@\n@[%%]|@ @[1]x@ @[1..2@ @[1]..2]@ @%%{x}|,@\n@ENDARGS@\n", 0,
     "[1][2] [1]x [1..2 [1]..2] 1{x},2{x}\n\n", "", 0},

    // Conditions.
    {"inline_conditions",
     "@VARARGS@\nm@?i==1:_argument|_arguments@ @?i:yes@.@?0:a:b|c|d@ @?1:%%|@\n@ENDARGS@\n", 2,
     "m_arguments .d %%\nm_argument yes.d %%\nm_arguments yes.d %%\n\n", "", 0},
    {"inline_condition_writing_line_ends",
     "@VARARGS 1..2@\n#define CALL@$@(f) \\\n  f(@?i==1:one|many@)@?i==2: \\\n  /* two */|@\n@ENDARGS@\n", 0,
     "#define CALL1(f) \\\n  f(one)\n#define CALL2(f) \\\n  f(many) \\\n  /* two */\n\n", "", 0},
    {"escaped_at_and_values_in_inline_conditions",
     "@VARARGS 1..3@\nACTION@?i>=2:_P%{i}|_P@ @?i>0:x|%{i||N}@ @?1:%%{i}|@ @?i==2:%@%{i*10}%@|no%@@ @?i:a%%|b%%@\n"
     "@ENDARGS@\n",
     2, "ACTION_P x %%{i} no@ a%%\nACTION_P2 x %%{i} @20@ a%%\nACTION_P3 x %%{i} no@ a%%\n\n", "", 0},
    {"lists_and_conditions_split_at_the_last_bar_outside_values",
     "@VARARGS 2..2@\n@a%%|b%{c|d}@ @[1..2]%{j||0}|%{x|y}@ @[0..1]%%{j|k}|;@ @?i:%{i||1}|%{0||0}|x@ @?0:%{1||0}@\n"
     "@ENDARGS@\n",
     0, "a1b%{c|d}a2 1%{x|y}1 0{j|k};1{j|k} 1|0 \n\n", "", 0},
    {"line_conditions",
     "@VARARGS@\n@?i==0@// first\n@?i>0&&i<N@x@$@ @?1:y|@\r\n@?i==N@last @a%%|\n@ end\nz\n@?i<0@@=1/0@\n@ENDARGS@\n",
     2, "// first\nz\nx1 y\r\nz\nlast a1\na2 end\nz\n\n", "", 0},
    {"regions",
     "@IF 1@\n@VARARGS@\n@IF i==0@\nzero\n@ELSE@\n@IF i==N@\r\nlast @$@\n@ELSE@\nmid @$@\n@ENDIF@\n@ENDIF@\n"
     "x@if i@\n@IF i<0@\n@=1/0@\n@ENDIF@\n@ENDARGS@\n",
     2, "@IF 1@\nzero\nx\nmid 1\nxif i\nlast 2\nxif i\n\n", "", 0},
    {"value_faults_only_in_written_text",
     "a\n@VARARGS@\n@=1/0@\n@ENDARGS@\n@VARARGS 1..0@\n@=99999999999999999999@\n@ENDARGS@\n", -1, "a\n\n", "", 0},

    // Faults found while reading the template.
    {"missing_end_marker", "a\n@VARARGS 0..1@\nx\n", 0, "a\n", "No matching @ENDARGS@ !\n", 1},
    {"unclosed_token_after_a_good_block", "@VARARGS@\nok\n@ENDARGS@\n@VARARGS@\na @b@ c @ d\n@ENDARGS@\n", 1,
     "ok\nok\n", "No ending @", 1},
    {"bad_operand_without_copies", "x\n@VARARGS@\n@$+x@\n@ENDARGS@\n", -1, "x\n", "Bad operand in @$+x@\n", 1},
    // iter's expansion, which writes the first copy, ends this token at the "@" of its "%@".
    {"bad_operand_holding_an_escaped_at_sign", "@VARARGS@\n@$+x%@ y@\n@ENDARGS@\n", 2, "",
     "Bad operand in @$+x%@ y@\n", 1},
    {"syntax_fault_in_text_no_copy_keeps", "@VARARGS@\n@IF 0@\n@=(1@\n@ENDIF@\n@ENDARGS@\n", -1, "",
     "Bad expression in @=(1@\n", 1},
    {"names_are_case_sensitive", "@VARARGS@\n@?I:a|b@\n@ENDARGS@\n", 1, "", "Bad expression in @?I:a|b@\n", 1},
    {"j_outside_an_item_expression", "@VARARGS@\n@[0..j]x@\n@ENDARGS@\n", 1, "",
     "Bad expression in @[0..j]x@\n", 1},
    {"unclosed_item_expression", "@VARARGS@\n@a%{j|b@\n@ENDARGS@\n", 1, "", "Bad expression in @a%{j|b@\n", 1},
    {"j_in_an_inline_condition", "@VARARGS@\n@?1:%{j}|@\n@ENDARGS@\n", 1, "", "Bad expression in @?1:%{j}|@\n", 1},
    {"unclosed_value_in_an_inline_condition", "@VARARGS@\n@?1:a|%{i@\n@ENDARGS@\n", 1, "",
     "Bad expression in @?1:a|%{i@\n", 1},
    {"ranged_list_with_two_ranges", "@VARARGS@\n@[1..2..3]x@\n@ENDARGS@\n", 1, "",
     "Bad expression in @[1..2..3]x@\n", 1},
    {"i_in_a_block_range", "a\n@VARARGS 0..i@\r\nx\n@ENDARGS@\n", 1, "a\n",
     "Bad start marker \"@VARARGS 0..i@\".\n", 1},
    {"start_marker_not_ending_in_at", "@VARARGS 0..1\nx\n@ENDARGS@\n", 1, "",
     "Bad start marker \"@VARARGS 0..1\".\n", 1},
    {"start_marker_without_a_range", "@VARARGS 3@\nx\n@ENDARGS@\n", 1, "", "Bad start marker \"@VARARGS 3@\".\n", 1},
    {"start_marker_syntax_before_its_values", "@VARARGS 1/0..i@\nx\n@ENDARGS@\n", 1, "",
     "Bad start marker \"@VARARGS 1/0..i@\".\n", 1},
    {"start_marker_values_before_its_block", "@VARARGS 0..N/0@\n@=1+@\n", 1, "",
     "Division by zero in @VARARGS 0..N/0@\n", 1},
    {"start_marker_overflow", "@VARARGS 0..-(-9223372036854775807-1)@\nx\n@ENDARGS@\n", 1, "",
     "Overflow in @VARARGS 0..-(-9223372036854775807-1)@\n", 1},
    {"start_marker_inside_a_block_on_the_last_line", "a\n@VARARGS@\nx\n@VARARGS@\r", 0, "a\n",
     "Start marker inside a block \"@VARARGS@\".\n", 1},
    {"start_marker_inside_a_block_on_its_first_line", "@VARARGS@\n@VARARGS@\n@ENDARGS@\n", 0, "",
     "Start marker inside a block \"@VARARGS@\".\n", 1},
    {"malformed_start_marker_inside_a_block", "@VARARGS@\nx\n@VARARGS 1..2\n@ENDARGS@\n", 0, "",
     "Start marker inside a block \"@VARARGS 1..2\".\n", 1},
    {"syntax_fault_after_an_unmatched_if", "@VARARGS@\n@IF i@\n@=1+@\n@IF 1@\n@ENDIF@\n@ENDARGS@\n", 0, "",
     "Bad expression in @=1+@\n", 1},
    {"syntax_fault_after_an_else_without_if", "@VARARGS@\n@ELSE@\n@IF 1@\n@ENDIF@\n@$+x@\n@ENDARGS@\n", 0, "",
     "Bad operand in @$+x@\n", 1},
    {"syntax_fault_before_an_unmatched_endif", "@VARARGS@\n@=1+@\n@ENDIF@\n@ENDARGS@\n", 0, "",
     "Bad expression in @=1+@\n", 1},
    {"endif_without_if_before_an_open_if", "@VARARGS@\n@ENDIF@\n@IF 1@\n@ENDARGS@\n", 0, "",
     "Unmatched region line \"@ENDIF@\".\n", 1},
    {"else_without_if", "@VARARGS@\nx\n@ELSE@\n@ENDARGS@\n", 0, "", "Unmatched region line \"@ELSE@\".\n", 1},
    {"second_else", "@VARARGS@\n@IF 1@\n@ELSE@\n@ELSE@\r\n@ENDIF@\n@ENDARGS@\n", 0, "",
     "Unmatched region line \"@ELSE@\".\n", 1},
    {"second_else_in_text_order_before_a_syntax_fault", "@VARARGS@\n@IF 1@\n@ELSE@\n@ELSE@\n@=(@\n@ENDARGS@\n", 0, "",
     "Unmatched region line \"@ELSE@\".\n", 1},
    {"tokens_do_not_cross_region_lines", "@VARARGS 0..0@\n@IF 1@\na @b\n@ENDIF@\nc@\n@ENDARGS@\n", 0, "",
     "No ending @", 1},
    {"region_token_within_a_line", "@VARARGS@\n@IF i@ x\n@ENDARGS@\n", 0, "",
     "Region token @IF i@ must stand alone on its line.\n", 1},
    {"region_token_not_alone_leaving_its_region_unmatched", "@VARARGS@\n@IF i@\nx\n@ENDIF@ x\n@ENDARGS@\n", 0, "",
     "Region token @ENDIF@ must stand alone on its line.\n", 1},
    {"region_token_behind_text", "@VARARGS@\nok\nx@ENDIF@\n@ENDARGS@\n", 0, "",
     "Region token @ENDIF@ must stand alone on its line.\n", 1},
    {"second_line_condition_on_a_line", "@VARARGS@\n@?i@@?N@y\n@ENDARGS@\n", 0, "",
     "Line condition @?N@ must begin its line; inline, write @?EXPR:THEN|ELSE@.\n", 1},
    {"first_syntax_fault_in_text_order", "@VARARGS@\n@=1/0@ @?i@ @=(@\n@ENDARGS@\n", 0, "",
     "Line condition @?i@ must begin its line; inline, write @?EXPR:THEN|ELSE@.\n", 1},

    // Marker and region lines with blanks or tabs around them.
    {"marker_line_with_blanks_after_earlier_copies", "@VARARGS@\nc@$@\n@ENDARGS@\nd\n\t@ENDARGS@\ne\n", 1,
     "c0\nc1\nd\n", "Blanks around marker line \"\t@ENDARGS@\".\n", 1},
    {"earlier_copies_fail_first", "@VARARGS@\n@=1/(1-i)@\n@ENDARGS@\n@VARARGS@ \n", 1, "1\n",
     "Division by zero in @=1/(1-i)@\n", 1},
    {"start_marker_with_blanks_outside_a_block", "a\n@VARARGS@ \r\nx\n@ENDARGS@\n", 1, "a\n",
     "Blanks around marker line \"@VARARGS@ \".\n", 1},
    {"ranged_start_marker_with_blanks", "a\n @VARARGS 1..2@\nx\n@ENDARGS@\n@VARARGS 1..2@\t\n", 1, "a\n",
     "Blanks around marker line \" @VARARGS 1..2@\".\n", 1},
    {"ranged_start_marker_with_a_blank_behind_it", "a\n@VARARGS 0..1@@ENDARGS@\t\nx\n@VARARGS 1..2@ \n", 1, "a\n",
     "Blanks around marker line \"@VARARGS 0..1@@ENDARGS@\t\".\n", 1},
    {"region_line_with_blanks_outside_a_block", "@VARARGS@\n@ENDARGS@\nx\n@ENDARGS@\n@IF 1@\n@ELSE@ \n", 0,
     "x\n@ENDARGS@\n@IF 1@\n", "Blanks around marker line \"@ELSE@ \".\n", 1},
    {"end_marker_with_blanks_in_place_of_no_end_marker", "a\n@VARARGS@\nx\n@ENDARGS@ \n", 1, "a\n",
     "Blanks around marker line \"@ENDARGS@ \".\n", 1},
    {"marker_line_with_blanks_in_a_block_before_its_syntax_faults",
     "@VARARGS@\n@=1+@\n@IF 1@\n \t@VARARGS@\n@ENDARGS@\n", -1, "",
     "Blanks around marker line \" \t@VARARGS@\".\n", 1},
    {"marker_lines_in_a_block_in_text_order",
     "@VARARGS@\n@ENDARGS@\t\n@VARARGS 1..2@\n@ENDARGS@\n@VARARGS@\n @ENDARGS@\n@VARARGS 1..2@\n@ENDARGS@\n", 0, "",
     "Blanks around marker line \"@ENDARGS@\t\".\n", 1},
    {"start_marker_in_a_block_before_a_later_marker_line_with_blanks",
     "@VARARGS@\nx\n@VARARGS 1..2@\n@VARARGS@ \n@ENDARGS@\n", 0, "",
     "Start marker inside a block \"@VARARGS 1..2@\".\n", 1},
    {"region_line_with_blanks_in_text_order",
     "@VARARGS@\n@IF i@\nx\n@ENDIF@\t\r\n@=1+@\n@ENDARGS@\n@VARARGS@\n@=(@\n @ELSE@\n@ENDARGS@\n", -1, "",
     "Blanks around marker line \"@ENDIF@\t\".\n", 1},
    {"syntax_fault_before_a_region_line_with_blanks", "@VARARGS@\n@IF 1@\n@=(@\n\t@ELSE@\n@ENDIF@\n@ENDARGS@\n", 1,
     "", "Bad expression in @=(@\n", 1},
    {"region_line_behind_a_blank", "@VARARGS@\nok\n @ENDIF@\n@ENDARGS@\n", 0, "",
     "Blanks around marker line \" @ENDIF@\".\n", 1},
    {"no_token_runs_across_a_region_line_with_blanks", "@VARARGS@\na @b\n@ELSE@ \nc@ d\n@ENDARGS@\n", 0, "",
     "No ending @", 1},
    {"blanks_inside_a_marker_line_are_no_fault",
     "@VARARGS  1 .. 2 @\r\n@IF i == 1 @\none\n@ELSE@\r\nmore\n@ENDIF@\n@ENDARGS@\r\n", 0, "one\nmore\n\n", "", 0},

    // Faults of value, met while copies are written.
    {"overflow_keeps_earlier_copies", "@VARARGS@\n@=9223372036854775807+i@\n@ENDARGS@\n", 1,
     "9223372036854775807\n", "Overflow in @=9223372036854775807+i@\n", 1},
    {"remainder_of_the_smallest_value_by_minus_one",
     "@VARARGS 0..1@\n@=-9223372036854775807-1@\n@?i==1@@=(-9223372036854775807-1)%-1@\n@ENDARGS@\n", 0,
     "-9223372036854775808\n", "Overflow in @=(-9223372036854775807-1)%-1@\n", 1},
    {"product_overflow_in_a_list_bound", "@VARARGS 0..0@\n@[-3037000500*3037000500..1]x@\n@ENDARGS@\n", 0, "",
     "Overflow in @[-3037000500*3037000500..1]x@\n", 1},
    {"list_of_every_item_number_cannot_be_held",
     "x\n@VARARGS 0..1@\nok\n@?i==1@@[-9223372036854775807-1..9223372036854775807]x@\n@ENDARGS@\n", 0, "x\nok\n",
     "Out of memory.\n", 1},
    {"list_of_separators_cannot_be_held", "@VARARGS 0..0@\n@[-9223372036854775807..9223372036854775807]|,@\n@ENDARGS@\n",
     0, "", "Out of memory.\n", 1},
    {"iter_list_at_the_largest_count_cannot_be_held",
     "@VARARGS 9223372036854775807..9223372036854775807@\n@a%%@\n@ENDARGS@\n", 0, "", "Out of memory.\n", 1},
    {"number_token_at_a_count_beyond_32_bits", "@VARARGS 2147483647..2147483648@\n@=i@ @$+1@\n@ENDARGS@\n", 0,
     "2147483647 -2147483648\n", "Overflow in @$+1@\n", 1},
    {"number_token_at_a_count_below_32_bits", "@VARARGS -2147483649..-2147483648@\n@=i@ @$@\n@ENDARGS@\n", 0, "",
     "Overflow in @$@\n", 1},
    {"values_in_conditions_fault_only_where_written", "@VARARGS 0..2@\n@?i==1:%{1/i}|%{6/(2-i)}@\n@ENDARGS@\n", 0,
     "3\n1\n", "Division by zero in @?i==1:%{1/i}|%{6/(2-i)}@\n", 1},
    // Item 2 lies between the copies' ranges 0..1 and 3..5; no copy writes it.
    {"list_items_between_copies_ranges_fault_only_where_written",
     "@VARARGS@\n@[i*3..i*4+1]%{6/(j-2)}|,@\n@ENDARGS@\n", 2, "-3,-6\n6,3,2\n1,1,1,0\n\n", "", 0},
    {"literal_too_large", "@VARARGS@\n@=0&&99999999999999999999@ @=-9223372036854775808@\n@ENDARGS@\n", 0, "",
     "Overflow in @=-9223372036854775808@\n", 1},
    {"division_by_zero_in_copy_order_then_text_order",
     "@VARARGS 0..2@\nv@$@ @=N%(2-i)@ @=i==2&&9223372036854775808@\n@ENDARGS@\n", 5, "v0 1 0\nv1 0 0\n",
     "Division by zero in @=N%(2-i)@\n", 1},
    {"division_by_zero_in_a_region_line",
     "@VARARGS@\n@IF 1@\nx\n@ELSE@\n@IF 1/0@\n@ENDIF@\n@ENDIF@\n@IF i/0@\ny\n@ENDIF@\n@ENDARGS@\n", 0, "",
     "Division by zero in @IF i/0@\n", 1},

    // ==== Ranges of any length, depth by nesting, "%@", values in inline conditions, the
    // ==== last "|" outside values, near misses of marker and region lines, iter's number
    // ==== token beyond 32 bits.

    // A list's item count is to - from + 1 without wrapping; a list no machine holds is out of
    // memory when its copy is written, the copies before it kept.
    {"ranged_list_of_two_to_the_64_items_is_out_of_memory",
     "a\n@VARARGS 0..1@\nc@=i@\n@?i==1@@[-9223372036854775807-1..9223372036854775807]x@\n@ENDARGS@\n", 0,
     "a\nc0\n", "Out of memory.\n", 1},
    {"ranged_list_of_two_to_the_64_less_one_items_is_out_of_memory",
     "@VARARGS 0..0@\n@[-9223372036854775807..9223372036854775807]x@\n@ENDARGS@\n", 0, "", "Out of memory.\n", 1},
    {"ranged_list_of_two_to_the_62_items_is_out_of_memory_without_asking_for_the_room",
     "@VARARGS 0..0@\n@[0..4611686018427387903]x@\n@ENDARGS@\n", 0, "", "Out of memory.\n", 1},
    {"empty_ranged_lists_at_the_64_bit_limits",
     "@VARARGS 0..0@\n<@[9223372036854775807..-9223372036854775807-1]x|,@> <@[9223372036854775807..9223372036854775806]y@>\n"
     "@ENDARGS@\n",
     0, "<> <>\n\n", "", 0},
    {"ranged_lists_ending_at_the_64_bit_limits",
     "@VARARGS 0..0@\n@[9223372036854775806..9223372036854775807]%%|,@ "
     "@[-9223372036854775807-1..-9223372036854775807]%{j}|,@\n@ENDARGS@\n",
     0, "9223372036854775806,9223372036854775807 -9223372036854775808,-9223372036854775807\n\n", "", 0},
    {"block_ranges_near_the_64_bit_limits_and_empty",
     "@VARARGS 9223372036854775806..9223372036854775807@\nv@=i@\n@ENDARGS@\n"
     "@VARARGS 9223372036854775807..-9223372036854775807-1@\nnever\n@ENDARGS@\nend\n",
     0, "v9223372036854775806\nv9223372036854775807\nend\n\n", "", 0},
    {"unranged_list_at_a_count_no_machine_holds",
     "@VARARGS 9223372036854775807..9223372036854775807@\n@a|b@ @a%%|,@\n@ENDARGS@\n", 0, "", "Out of memory.\n", 1},

    // Depth is what nests: each open parenthesis and each unary operator in a run.
    {"a_chain_of_binary_operators_is_no_depth",
     "@VARARGS 0..0@\n@=1" FAMILY_CASES_TIMES_1000("+1") "@ @=2" FAMILY_CASES_TIMES_1000("-1") "@ @=1" FAMILY_CASES_TIMES_1000(
         "*-1") "@\n@ENDARGS@\n",
     0, "1001 -998 1\n\n", "", 0},
    {"one_thousand_levels_of_nesting_pass",
     "@VARARGS 0..0@\n@=" FAMILY_CASES_TIMES_1000("(") "7" FAMILY_CASES_TIMES_1000(")") "@ @=" FAMILY_CASES_TIMES_1000(
         "-") "7@ @=" FAMILY_CASES_TIMES_10(FAMILY_CASES_TIMES_10("-(!(-(!(-(")) "7" FAMILY_CASES_TIMES_10(
         FAMILY_CASES_TIMES_10(")))))")) "@\n@ENDARGS@\n",
     0, "7 7 -1\n\n", "", 0},
    {"unary_operators_past_one_thousand_levels",
     "@VARARGS 1..0@\n@=" FAMILY_CASES_TIMES_1000("!") "-1@\n@ENDARGS@\n", 0, "",
     "Bad expression in @=" FAMILY_CASES_TIMES_1000("!") "-1@\n", 1},
    {"parentheses_past_one_thousand_levels",
     "@VARARGS@\n@[1..(" FAMILY_CASES_TIMES_1000("(") "1" FAMILY_CASES_TIMES_1000(")") ")]x@\n@ENDARGS@\n", 0, "",
     "Bad expression in @[1..(" FAMILY_CASES_TIMES_1000("(") "1" FAMILY_CASES_TIMES_1000(")") ")]x@\n", 1},

    // "%@" writes "@" in items, separators and branches, and never closes a token.
    {"percent_at_writes_at_in_items_and_separators",
     "@VARARGS 2..2@\n/// @[1..i]%@param a%%|\n/// @\n@x%@%%|, %@@ @%@e|@ @%%%@|@ @%%@\n@ENDARGS@\n", 0,
     "/// @param a1\n/// @param a2\nx@1, @x@2 @e 1@2@ 12\n\n", "", 0},
    {"percent_at_in_inline_condition_branches", "@VARARGS 0..1@\n@?i:a%@b|%%c%@@\n@ENDARGS@\n", 0,
     "%%c@\na@b\n\n", "", 0},
    {"percent_at_outside_a_token_is_text", "@VARARGS 0..0@\n50%@=7@ %@@\n@ENDARGS@\n", 0, "50%7 %@\n\n", "", 0},
    {"percent_at_leaves_its_token_open", "@VARARGS 0..0@\nok\n@a%@\n@ENDARGS@\n", 0, "", "No ending @", 1},

    // Values in an inline condition's branches; the branches split at the last "|" outside them.
    {"values_in_inline_conditions",
     "@VARARGS 1..3@\n#define ACTION@?i>=2:_P%{i}|_P@(@[1..i]p%%|, @)\n@ENDARGS@\n", 0,
     "#define ACTION_P(p1)\n#define ACTION_P2(p1, p2)\n#define ACTION_P3(p1, p2, p3)\n\n", "", 0},
    {"inline_condition_splits_at_the_last_bar_outside_values",
     "@VARARGS 0..1@\n@?i>0:x|%{i||N}@ @?i:%%{i}|%{-i}%%@\n@ENDARGS@\n", 5, "1 0%%\nx %%{i}\n\n", "", 0},
    {"value_faults_only_in_the_branch_written",
     "@VARARGS 0..1@\n@?i:%{1/i}|%{i}@ @?i:%{9223372036854775807+i}|@\n@ENDARGS@\n", 0, "0 \n",
     "Overflow in @?i:%{9223372036854775807+i}|@\n", 1},
    {"j_in_an_inline_condition_of_an_empty_block_range", "@VARARGS 1..0@\n@?1:%{j}@\n@ENDARGS@\n", 0, "", "Bad expression in @?1:%{j}@\n",
     1},
    {"unclosed_value_in_an_else_never_written", "@VARARGS 0..0@\n@?0:a%{i|b@\n@ENDARGS@\n", 0, "",
     "Bad expression in @?0:a%{i|b@\n", 1},

    // Every list splits its item from its separator at the last "|" outside "%{...}".
    {"lists_split_at_the_last_bar_outside_values",
     "@VARARGS 2..2@\n@a%%|b%{c|d}@ @[1..2]%{j||0}|%{x|y}@\n@ENDARGS@\n", 0, "a1b%{c|d}a2 1%{x|y}1\n\n", "", 0},

    // Near misses: marker and region lines with blanks or tabs around them.
    {"near_miss_start_marker_after_earlier_copies",
     "a\n@VARARGS@\nx@=i@\n@ENDARGS@\n@VARARGS@ \nb\n@ENDARGS@\n", 1, "a\nx0\nx1\n",
     "Blanks around marker line \"@VARARGS@ \".\n", 1},
    {"value_fault_of_an_earlier_block_before_a_near_miss", "@VARARGS@\n@=1/0@\n@ENDARGS@\n @VARARGS@\n", 0, "",
     "Division by zero in @=1/0@\n", 1},
    {"near_miss_end_marker_in_place_of_no_end_marker", "@VARARGS@\nx\n@ENDARGS@ \n", 0, "",
     "Blanks around marker line \"@ENDARGS@ \".\n", 1},
    {"near_miss_marker_before_the_blocks_syntax_faults", "@VARARGS@\n@=1+@\n\t@VARARGS@\r\n@ENDARGS@\n", 0, "",
     "Blanks around marker line \"\t@VARARGS@\".\n", 1},
    {"near_miss_message_without_its_cr", "@VARARGS@\nx\n @ENDARGS@ \r\n", 0, "",
     "Blanks around marker line \" @ENDARGS@ \".\n", 1},
    {"near_miss_region_line_in_text_order", "@VARARGS@\n@IF i@\nx\n@ENDIF@\t\n@=1+@\n@ENDARGS@\n", 0, "",
     "Blanks around marker line \"@ENDIF@\t\".\n", 1},
    {"syntax_fault_before_a_near_miss_region_line", "@VARARGS@\n@=1+@\n @ELSE@\n@ENDARGS@\n", 0, "",
     "Bad expression in @=1+@\n", 1},
    {"near_miss_region_line_behind_a_blank", "@VARARGS@\nok\n @ENDIF@\n@ENDARGS@\n", 0, "",
     "Blanks around marker line \" @ENDIF@\".\n", 1},
    {"near_miss_region_line_outside_a_block", "a\n @ELSE@\n", 0, "a\n", "Blanks around marker line \" @ELSE@\".\n", 1},
    {"no_token_runs_across_a_near_miss_region_line", "@VARARGS@\na @b\n@ELSE@ \nc@ d\n@ENDARGS@\n", 0, "",
     "No ending @", 1},
    {"region_token_within_a_line_before_the_if_it_leaves_unmatched",
     "@VARARGS@\n@IF i@\nx\n@ENDIF@ x\n@ENDARGS@\n", 0, "", "Region token @ENDIF@ must stand alone on its line.\n", 1},
    {"second_else_before_an_earlier_unmatched_endif",
     "@VARARGS@\n@ENDIF@\n@IF 1@\n@ELSE@\n@ELSE@\n@ENDIF@\n@ENDARGS@\n", 0, "", "Unmatched region line \"@ELSE@\".\n",
     1},
    {"crlf_marker_and_region_lines_are_no_near_misses",
     "@VARARGS@\r\nx\r\n@IF 1@\r\ny\r\n@ENDIF@\r\n@ENDARGS@\r\n", 0, "x\r\ny\r\n\n", "", 0},
    {"lines_that_stay_text_with_blanks_around_them",
     " @IF x\n@VARARGS@x \n\f@ENDIF@\n@VARARGS 0..0@\n\t@=1@ \n@ENDARGS@\n", 0, " @IF x\n@VARARGS@x \n\f@ENDIF@\n\t1 \n\n",
     "", 0},

    // iter's number token takes a 32-bit count; @=i@ and values take any.
    {"number_token_beyond_32_bits",
     "@VARARGS 2147483646..2147483648@\n@$@ @=i@\n@ENDARGS@\n", 0, "2147483646 2147483646\n2147483647 2147483647\n",
     "Overflow in @$@\n", 1},
    {"number_token_below_32_bits",
     "@VARARGS -2147483648..-2147483648@\n@$@ @$+1@ @$*-1@\n@ENDARGS@\n@VARARGS -2147483649..-2147483649@\nv@=i@ @$*2@\n"
     "@ENDARGS@\n",
     0, "-2147483648 -2147483647 -2147483648\n", "Overflow in @$*2@\n", 1},
    {"values_take_any_64_bit_count",
     "@VARARGS 9223372036854775807..9223372036854775807@\n@=i@ @[i..i]%{j}|@ @?i:%{i}|@\n@ENDARGS@\n", 0,
     "9223372036854775807 9223372036854775807 9223372036854775807\n\n", "", 0},
};

#undef FAMILY_CASES_TIMES_1000
#undef FAMILY_CASES_TIMES_10
