// Uses every arity from 0 to 8 of the generated headers and checks the results.
#include "functors.h"
#include "holders.h"
#include "packs.h"

#include <cstdio>

namespace {

// Each sumN adds its N arguments, so called with 1 to N it gives N(N+1)/2; for N = 8 that is 36,
// the value every eighth check expects.
int sum0() { return 0; }
int sum1(int a) { return a; }
int sum2(int a, int b) { return a + b; }
int sum3(int a, int b, int c) { return a + b + c; }
int sum4(int a, int b, int c, int d) { return a + b + c + d; }
int sum5(int a, int b, int c, int d, int e) { return a + b + c + d + e; }
int sum6(int a, int b, int c, int d, int e, int f) { return a + b + c + d + e + f; }
int sum7(int a, int b, int c, int d, int e, int f, int g) { return a + b + c + d + e + f + g; }
int sum8(int a, int b, int c, int d, int e, int f, int g, int h) { return a + b + c + d + e + f + g + h; }

// Counts the mismatches check has found; main turns any nonzero count into exit status 1.
int failures = 0;

// Prints nothing on a match; a mismatch prints its label with both values and adds one to
// failures, so every later check still runs.
void check(int got, int expected, const char* what) {
    if (got == expected) return;
    std::printf("%s: got %d, expected %d\n", what, got, expected);
    ++failures;
}

}  // namespace

int main() {
    using functors::make_function;
    // The object make_function returns is called with 1 to N, and its result is compared with that
    // sum.
    check(make_function(sum0)(), 0, "Function0");
    check(make_function(sum1)(1), 1, "Function1");
    check(make_function(sum2)(1, 2), 3, "Function2");
    check(make_function(sum3)(1, 2, 3), 6, "Function3");
    check(make_function(sum4)(1, 2, 3, 4), 10, "Function4");
    check(make_function(sum5)(1, 2, 3, 4, 5), 15, "Function5");
    check(make_function(sum6)(1, 2, 3, 4, 5, 6), 21, "Function6");
    check(make_function(sum7)(1, 2, 3, 4, 5, 6, 7), 28, "Function7");
    check(make_function(sum8)(1, 2, 3, 4, 5, 6, 7, 8), 36, "Function8");
    // Checked at compile time, so a wrong arity stops the build rather than counting as a failure.
    static_assert(decltype(make_function(sum8))::arity == 8);

    using holders::call_with;
    using holders::make_holder;
    // call_with passes the holder's values to sumN as its arguments; make_holder() with none must
    // still call sum0.
    check(call_with(sum0, make_holder()), 0, "Holder0");
    check(call_with(sum1, make_holder(1)), 1, "Holder1");
    check(call_with(sum2, make_holder(1, 2)), 3, "Holder2");
    check(call_with(sum3, make_holder(1, 2, 3)), 6, "Holder3");
    check(call_with(sum4, make_holder(1, 2, 3, 4)), 10, "Holder4");
    check(call_with(sum5, make_holder(1, 2, 3, 4, 5)), 15, "Holder5");
    check(call_with(sum6, make_holder(1, 2, 3, 4, 5, 6)), 21, "Holder6");
    check(call_with(sum7, make_holder(1, 2, 3, 4, 5, 6, 7)), 28, "Holder7");
    check(call_with(sum8, make_holder(1, 2, 3, 4, 5, 6, 7, 8)), 36, "Holder8");
    static_assert(decltype(make_holder(1, 2, 3, 4, 5, 6, 7, 8))::size == 8);

    using packs::make_pack;
    // Here the pack itself takes the function and supplies its stored values.
    check(make_pack().call(sum0), 0, "Pack0");
    check(make_pack(1).call(sum1), 1, "Pack1");
    check(make_pack(1, 2).call(sum2), 3, "Pack2");
    check(make_pack(1, 2, 3).call(sum3), 6, "Pack3");
    check(make_pack(1, 2, 3, 4).call(sum4), 10, "Pack4");
    check(make_pack(1, 2, 3, 4, 5).call(sum5), 15, "Pack5");
    check(make_pack(1, 2, 3, 4, 5, 6).call(sum6), 21, "Pack6");
    check(make_pack(1, 2, 3, 4, 5, 6, 7).call(sum7), 28, "Pack7");
    check(make_pack(1, 2, 3, 4, 5, 6, 7, 8).call(sum8), 36, "Pack8");
    static_assert(decltype(make_pack(1, 2, 3, 4, 5, 6, 7, 8))::size == 8);
    // Pack0 is named directly, not through make_pack, so the empty pack's type is checked too.
    static_assert(packs::Pack0::size == 0);

    // 27 is three families times nine arities, 0 to 8.
    if (failures == 0) std::printf("all 27 checks passed for arities 0 to 8\n");
    return failures == 0 ? 0 : 1;
}
