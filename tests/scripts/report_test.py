"""benchmarks/report.py's verdicts: the ranks of the median's confidence
interval, and a verdict that one stray run cannot decide.

    python3 tests/scripts/report_test.py [-v]
"""

import importlib.util
import math
import os
import unittest

REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "benchmarks",
                      "report.py")
_loader = importlib.util.spec_from_file_location("report", REPORT)
report = importlib.util.module_from_spec(_loader)
_loader.loader.exec_module(report)


def misses_median(n, k):
    """The chance that [x_k, x_(n+1-k)] of n runs misses the median: twice the
    chance of k - 1 or fewer heads in n fair tosses."""
    return 2 * sum(math.comb(n, i) for i in range(k)) / 2 ** n


class MedianInterval(unittest.TestCase):
    def test_ranks_are_the_narrowest_with_the_confidence(self):
        # The ranks and confidence of the usual tables of the sign test.
        for n, lo, hi, coverage in [(5, 1, 5, 0.9375), (9, 2, 8, 0.9609), (15, 4, 12, 0.9648)]:
            with self.subTest(n=n):
                got = report.median_interval_ranks(n)
                self.assertEqual(got[:2], (lo, hi))
                self.assertAlmostEqual(got[2], coverage, places=4)
                self.assertAlmostEqual(got[2], 1 - misses_median(n, lo), places=12)

    def test_every_count_of_runs_takes_the_narrowest_interval_of_95_percent(self):
        for n in range(6, 41):
            with self.subTest(n=n):
                lo, hi, coverage = report.median_interval_ranks(n)
                self.assertEqual(lo + hi, n + 1)  # the same number of runs left out each side
                self.assertGreaterEqual(coverage, 0.95)
                self.assertLess(1 - misses_median(n, lo + 1), 0.95)  # one step in falls short

    def test_too_few_runs_give_the_lowest_to_the_highest_with_their_confidence(self):
        for n, coverage in [(1, 0.0), (2, 0.5), (4, 0.875), (5, 0.9375)]:
            with self.subTest(n=n):
                self.assertEqual(report.median_interval_ranks(n), (1, n, coverage))
        self.assertRaises(ValueError, report.median_interval_ranks, 0)

    def test_interval_is_taken_from_the_runs_in_order(self):
        low, high, _ = report.median_interval([9, 1, 8, 2, 7, 3, 6, 4, 5])
        self.assertEqual((low, high), (2, 8))


class Verdict(unittest.TestCase):
    # Nine naive/kept ratios side by side, against a target of at least 1.25.
    STRAY_LOW = [1.31, 1.29, 1.34, 1.17, 1.30, 1.33, 1.28, 1.32, 1.30]

    def test_one_stray_run_past_the_limit_does_not_decide(self):
        self.assertEqual(report.verdict(self.STRAY_LOW, 1.25, True), "holds")
        # Mirrored: the same runs against a ceiling, one stray run above it.
        self.assertEqual(report.verdict([2.5 - r for r in self.STRAY_LOW], 1.25), "holds")

    def test_verdicts(self):
        cases = [
            ("all below a floor", [1.10, 1.12, 1.15, 1.11, 1.13], 1.25, True, "misses"),
            ("a stray run above a floor", [1.10, 1.12, 1.15, 1.11, 1.13, 1.12, 1.14, 1.11, 1.40],
             1.25, True, "misses"),
            ("median on the floor", [1.20, 1.22, 1.24, 1.25, 1.25, 1.26, 1.28, 1.29, 1.30],
             1.25, True, "unsure (the interval crosses it)"),
            # Five runs: the interval is the lowest to the highest.
            ("five runs, one past the floor", [1.31, 1.29, 1.34, 1.17, 1.30], 1.25, True,
             "unsure (the interval crosses it)"),
            ("on the limit meets it", [1.10, 1.05, 1.08], 1.10, False, "holds"),
            ("a count", 77, 77, False, "holds"),
            ("a count over", 78, 77, False, "misses"),
        ]
        for name, values, limit, higher, expected in cases:
            with self.subTest(name):
                self.assertEqual(report.verdict(values, limit, higher), expected)

    def test_target_names_the_interval_it_rests_on(self):
        self.assertEqual(report.target(self.STRAY_LOW, 1.25, True),
                         "≥ 1.25: holds, 96 % interval 1.280–1.330")
        self.assertEqual(report.target(1.046, 1.10), "≤ 1.10: holds")


if __name__ == "__main__":
    unittest.main()
