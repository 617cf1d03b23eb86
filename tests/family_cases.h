// Whole family runs worked out by hand from the language's rules: each case gives a template,
// a count limit and what the run must give. Kept apart from any test so that every
// implementation of the mode can be held to the same table.
#pragma once

#include <cstdint>
#include <string_view>

struct FamilyCase {
    std::string_view name;
    std::string_view input;
    std::int32_t count_limit;
    std::string_view output;
    std::string_view messages;
    int status;
};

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
    {"number_token_keeps_its_meaning_and_wraps",
     "@VARARGS -1..1@\n@$@ @$+2@ @$*3@ @$-1@\n@ENDARGS@\n"
     "@VARARGS 4294967297..4294967297@\n@$@ @$+2147483647@\n@ENDARGS@\n",
     0, "-1 1 -3 -1\n0 2 0 0\n1 3 3 1\n1 -2147483648\n\n", "", 0},

    // Block ranges.
    {"block_ranges_beside_the_plain_marker",
     "@VARARGS 1..N@\na@$@\n@ENDARGS@\n@VARARGS 0..N-1@\nb@$@\n@ENDARGS@\n@VARARGS@\nc@$@\n@ENDARGS@\n", 2,
     "a1\na2\nb0\nb1\nc0\nc1\nc2\n\n", "", 0},
    {"explicit_ranges_whatever_the_count_limit",
     "@VARARGS -2..-1@\nm@=i@\n@ENDARGS@\n@VARARGS 3..2@\nnone\n@ENDARGS@\n"
     "@VARARGS N..N@\nn@=i@\n@ENDARGS@\n@VARARGS@\nnever\n@ENDARGS@\nend",
     -1, "m-2\nm-1\nn-1\nend\n", "", 0},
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
    {"syntax_fault_in_text_no_copy_keeps", "@VARARGS@\n@IF 0@\n@=(1@\n@ENDIF@\n@ENDARGS@\n", -1, "",
     "Bad expression in @=(1@\n", 1},
    {"names_are_case_sensitive", "@VARARGS@\n@?I:a|b@\n@ENDARGS@\n", 1, "", "Bad expression in @?I:a|b@\n", 1},
    {"j_outside_an_item_expression", "@VARARGS@\n@[0..j]x@\n@ENDARGS@\n", 1, "",
     "Bad expression in @[0..j]x@\n", 1},
    {"unclosed_item_expression", "@VARARGS@\n@a%{j|b@\n@ENDARGS@\n", 1, "", "Bad expression in @a%{j|b@\n", 1},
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
    {"unmatched_if_before_a_later_syntax_fault", "@VARARGS@\n@IF i@\n@=1+@\n@IF 1@\n@ENDIF@\n@ENDARGS@\n", 0, "",
     "Unmatched region line \"@IF i@\".\n", 1},
    {"syntax_fault_before_an_unmatched_endif", "@VARARGS@\n@=1+@\n@ENDIF@\n@ENDARGS@\n", 0, "",
     "Bad expression in @=1+@\n", 1},
    {"endif_without_if_before_an_open_if", "@VARARGS@\n@ENDIF@\n@IF 1@\n@ENDARGS@\n", 0, "",
     "Unmatched region line \"@ENDIF@\".\n", 1},
    {"else_without_if", "@VARARGS@\nx\n@ELSE@\n@ENDARGS@\n", 0, "", "Unmatched region line \"@ELSE@\".\n", 1},
    {"second_else", "@VARARGS@\n@IF 1@\n@ELSE@\n@ELSE@\r\n@ENDIF@\n@ENDARGS@\n", 0, "",
     "Unmatched region line \"@ELSE@\".\n", 1},
    {"tokens_do_not_cross_region_lines", "@VARARGS 0..0@\n@IF 1@\na @b\n@ENDIF@\nc@\n@ENDARGS@\n", 0, "",
     "No ending @", 1},
    {"region_token_within_a_line", "@VARARGS@\n@IF i@ x\n@ENDARGS@\n", 0, "",
     "Region token @IF i@ must stand alone on its line.\n", 1},
    {"region_token_behind_a_blank", "@VARARGS@\nok\n @ENDIF@\n@ENDARGS@\n", 0, "",
     "Region token @ENDIF@ must stand alone on its line.\n", 1},
    {"second_line_condition_on_a_line", "@VARARGS@\n@?i@@?N@y\n@ENDARGS@\n", 0, "",
     "Line condition @?N@ must begin its line; inline, write @?EXPR:THEN|ELSE@.\n", 1},
    {"first_syntax_fault_in_text_order", "@VARARGS@\n@=1/0@ @?i@ @=(@\n@ENDARGS@\n", 0, "",
     "Line condition @?i@ must begin its line; inline, write @?EXPR:THEN|ELSE@.\n", 1},

    // Faults of value, met while copies are written.
    {"overflow_keeps_earlier_copies", "@VARARGS@\n@=9223372036854775807+i@\n@ENDARGS@\n", 1,
     "9223372036854775807\n", "Overflow in @=9223372036854775807+i@\n", 1},
    {"remainder_of_the_smallest_value_by_minus_one",
     "@VARARGS 0..1@\n@=-9223372036854775807-1@\n@?i==1@@=(-9223372036854775807-1)%-1@\n@ENDARGS@\n", 0,
     "-9223372036854775808\n", "Overflow in @=(-9223372036854775807-1)%-1@\n", 1},
    {"product_overflow_in_a_list_bound", "@VARARGS 0..0@\n@[-3037000500*3037000500..1]x@\n@ENDARGS@\n", 0, "",
     "Overflow in @[-3037000500*3037000500..1]x@\n", 1},
    {"literal_too_large", "@VARARGS@\n@=0&&99999999999999999999@ @=-9223372036854775808@\n@ENDARGS@\n", 0, "",
     "Overflow in @=-9223372036854775808@\n", 1},
    {"division_by_zero_in_copy_order_then_text_order",
     "@VARARGS 0..2@\nv@$@ @=N%(2-i)@ @=i==2&&9223372036854775808@\n@ENDARGS@\n", 5, "v0 1 0\nv1 0 0\n",
     "Division by zero in @=N%(2-i)@\n", 1},
    {"division_by_zero_in_a_region_line",
     "@VARARGS@\n@IF 1@\nx\n@ELSE@\n@IF 1/0@\n@ENDIF@\n@ENDIF@\n@IF i/0@\ny\n@ENDIF@\n@ENDARGS@\n", 0, "",
     "Division by zero in @IF i/0@\n", 1},
};
