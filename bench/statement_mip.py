#!/usr/bin/python3
"""The statement benchmark as a 0/1 model for CBC through PuLP, the solver a
user would reach for instead of targetsum-cli --complete --targets.

    mkdir -p /tmp/statement
    TARGETSUM_STATEMENT_DIR=/tmp/statement build/default/bench/complete_bench --benchmark_filter=Statement
    /usr/bin/python3 bench/statement_mip.py /tmp/statement/statement30 [seconds]

A variable per record and payment, an equality per payment (its records sum
to it when it is matched), at most one payment per record, at most five
records per payment; maximise the payments matched, then minimise the
records. Not part of CI: it needs Debian's coinor-cbc and python3-pulp.
"""
import shutil
import subprocess
import sys
import time

import pulp


def cents(line):
    whole, _, fraction = line.strip().partition(".")
    sign = -1 if whole.startswith("-") else 1
    return sign * (abs(int(whole or "0")) * 100 + int((fraction + "00")[:2]))


def main():
    prefix = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 250.0
    amounts = [cents(l) for l in open(prefix + "-open.txt") if l.strip()]
    payments = [cents(l) for l in open(prefix + "-payments.txt") if l.strip()]
    model = pulp.LpProblem("statement", pulp.LpMaximize)
    x = {(r, t): pulp.LpVariable(f"x_{r}_{t}", cat="Binary") for r in range(len(amounts)) for t in range(len(payments))}
    y = {t: pulp.LpVariable(f"y_{t}", cat="Binary") for t in range(len(payments))}
    weight = len(amounts) + 1  # one more payment outweighs every record
    model += weight * pulp.lpSum(y.values()) - pulp.lpSum(x.values())
    for t, payment in enumerate(payments):
        model += pulp.lpSum(amounts[r] * x[r, t] for r in range(len(amounts))) == payment * y[t]
        model += pulp.lpSum(x[r, t] for r in range(len(amounts))) <= 5 * y[t]
    for r in range(len(amounts)):
        model += pulp.lpSum(x[r, t] for t in range(len(payments))) <= 1
    start = time.monotonic()
    # Debian's python3-pulp runs Debian's cbc, not a bundled one.
    solver = pulp.COIN_CMD(path=shutil.which("cbc"), msg=False, timeLimit=limit)
    status = model.solve(solver)
    elapsed = time.monotonic() - start
    # Without a proof CBC's values need not be a solution: check them.
    used = [0] * len(amounts)
    matched = records = 0
    feasible = True
    for t, payment in enumerate(payments):
        chosen = [r for r in range(len(amounts)) if (x[r, t].value() or 0) > 0.5]
        if not chosen:
            continue
        for r in chosen:
            used[r] += 1
        feasible = feasible and sum(amounts[r] for r in chosen) == payment and len(chosen) <= 5
        matched += 1
        records += len(chosen)
    feasible = feasible and max(used, default=0) <= 1
    verdict = f"{matched} of {len(payments)} matched with {records} records" if feasible else "no valid assignment in its values"
    print(f"CBC: {pulp.LpStatus[status]} after {elapsed:.1f} s, {verdict}")

    start = time.monotonic()
    run = subprocess.run(["build/default/cli/targetsum-cli", "--complete", "--max-records=5",
                          "--targets=" + prefix + "-payments.txt", prefix + "-open.txt"],
                         capture_output=True, text=True)
    elapsed = time.monotonic() - start
    print(f"targetsum-cli: {run.stdout.strip().splitlines()[-1]} after {elapsed:.1f} s")


if __name__ == "__main__":
    main()
