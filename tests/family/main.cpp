// Uses every generated family, generated for N = 3; the program exits with 0 when each gives
// what it should.
#include "apply.h"
#include "describe.h"
#include "record.h"
#include "sum.h"

static_assert(record<>::size == 0 && record<int>::size == 1 && record<int, char>::size == 2);
static_assert(record<int, char, long>::size == 3);

int main() {
    // Each comparison adds 1 when a call gives the wrong value, so the exit status is the number
    // of failed checks.
    int failures = 0;
    failures += describe_with_0_arguments() != 0;
    failures += describe_with_1_argument(5) != 6;
    failures += DESCRIBE_2(5, 6) != 13;
    failures += DESCRIBE_3(1, 2, 3) != 9;
    // The expected 1 fits the numbers 0 and 1 (0*10+1), and the next row's expected 3 fits 0+1+2.
    failures += record<int, char>::apply_numbers([](int a, int b) { return a * 10 + b; }) != 1;
    failures += record<int, char, long>::apply_numbers([](int a, int b, int c) { return a + b + c; }) != 3;
    failures += apply_0([] { return 7; }) != 7;
    failures += apply_2([](int a, int b) { return a - b; }, 9, 4) != 5;
    failures += sum_1(4) != 4;
    failures += sum_3(1, 2, 3) != 6;
    return failures;
}
