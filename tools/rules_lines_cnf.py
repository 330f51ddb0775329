#!/usr/bin/env python3
"""Whether 32 people in 8 balanced groups of four have R rounds without repeats in the family of rounds built on
GF(2)^4, as a SAT problem in DIMACS form (Debian's cadical: `cadical -q lines.cnf`).

People 0..31 as rules_bench numbers them: even 男, odd 女, two of each in a group. The family: one side's 16
people carry the points of GF(2)^4 and in round t they pair as the cosets of <b_t> (the differences b_t, one
a round, all different); each of the other side's people (a row) picks one of those pairs a round, every pair
picked twice. This holds the rounds planScheduleWithRules lays out without together pairs, and it is far
smaller than the whole question of tools/rules_cnf.py. A row never meets someone of the fixed side twice (its
pairs are disjoint), two rows share a pair at most once; the rows of a 同じグループ pair of the rows' side are
one row that fills a pair alone; the row of a 男女 pair holds its partner's point every round. Only the
labels of the fixed side's people named in a rule are variables (any unnamed person is like any other), the
first of them is the point 0 (a translation of the points keeps the family), and rows no rule names are sorted
by their first pair. None of it loses a solution of the family, so UNSATISFIABLE proves there are no R such
rounds in the family (not that there are none at all). Without a 女女 pair the fixed side is 女; without a 男男
pair it may be 男; with both there is nothing to encode.

  tools/rules_lines_cnf.py --together 0,1 --together 2,3 > lines.cnf && cadical -q lines.cnf > answer
  tools/rules_lines_cnf.py --together 0,1 --together 2,3 --decode answer    # the rounds, checked
"""
import argparse
import itertools
import sys


def people_of(text):
    return [int(p) for p in text.split(',')]


def difference_partition(rounds):
    """The first differences b_1..b_R (in a fixed order of search) whose pairs {c, c+b} can be disjoint: the
    rounds without rules then exist in the family (each row a translate of the same pairs)."""
    def search(used, differences, chosen):
        if len(chosen) == rounds:
            return list(chosen)
        free = [v for v in range(16) if not used >> v & 1]
        if len(free) < 2 * (rounds - len(chosen)):
            return None
        v = free[0]
        for w in free[1:]:
            d = v ^ w
            if differences >> d & 1:
                continue
            found = search(used | 1 << v | 1 << w, differences | 1 << d, chosen + [d])
            if found:
                return found
        if len(free) > 2 * (rounds - len(chosen)):
            return search(used | 1 << v, differences, chosen)
        return None
    return search(0, 0, [])


def clauses_for(rounds, apart, together, differences):
    side = 0 if any(p % 2 and q % 2 for p, q in together) else 1  # the fixed side: 女 (odd) unless a 女女 pair
    fixed_side = lambda p: p % 2 == side
    if any(fixed_side(p) and fixed_side(q) for p, q in together):
        sys.exit('a 男男 and a 女女 pair: the family holds no such rounds')
    row_people = [p for p in range(32) if not fixed_side(p)]
    joined = {q: p for p, q in together if not fixed_side(p) and not fixed_side(q)}
    rows, row_of, weight = [], {}, []
    for p in row_people:
        if p in joined:
            continue
        row_of[p] = len(rows)
        rows.append(p)
        weight.append(2 if p in joined.values() else 1)
    for q, p in joined.items():
        row_of[q] = row_of[p]
    B = differences
    R = range(rounds)
    coset = lambda t, y: min(y, y ^ B[t])
    reps = [sorted({coset(t, y) for y in range(16)}) for t in R]
    index = [{r: k for k, r in enumerate(reps[t])} for t in R]
    numbers = {}

    def var(*key):
        return numbers.setdefault(key, len(numbers) + 1)

    z = lambda x, t, k: var('z', x, t, k)
    out = []
    X = range(len(rows))
    for x in X:
        for t in R:
            out.append([z(x, t, k) for k in range(8)])
            out += [[-z(x, t, a), -z(x, t, b)] for a, b in itertools.combinations(range(8), 2)]
    # Every pair picked twice: at most two rows (a joined row alone); the counts then add up to exactly two.
    singles = [x for x in X if weight[x] == 1]
    for t in R:
        for k in range(8):
            for x in X:
                if weight[x] == 2:
                    out += [[-z(x, t, k), -z(y, t, k)] for y in X if y != x]
            out += [[-z(a, t, k), -z(b, t, k), -z(c, t, k)] for a, b, c in itertools.combinations(singles, 3)]
    mixed = [(p, q) if not fixed_side(p) else (q, p) for p, q in together if fixed_side(p) != fixed_side(q)]
    named = sorted({p for s in apart for p in s if fixed_side(p)} | {q for _, q in mixed})
    label = lambda f, y: var('label', f, y)
    for i, f in enumerate(named):
        out.append([label(f, y) for y in range(16)] if i else [label(f, 0)])
        out += [[-label(f, a), -label(f, b)] for a, b in itertools.combinations(range(16), 2)]
    for f, g in itertools.combinations(named, 2):
        out += [[-label(f, y), -label(g, y)] for y in range(16)]
    holds = {row_of[p]: q for p, q in mixed}
    meets = lambda t, k, l, s: {reps[t][k], reps[t][k] ^ B[t]} & {reps[s][l], reps[s][l] ^ B[s]}
    for x in X:
        if x in holds:
            f = holds[x]
            out += [[-label(f, y), z(x, t, index[t][coset(t, y)])] for t in R for y in range(16)]
            continue
        for t, s in itertools.combinations(R, 2):
            out += [[-z(x, t, k), -z(x, s, l)] for k in range(8) for l in range(8) if meets(t, k, l, s)]
    for x, y in itertools.combinations(X, 2):
        for t in R:
            out += [[-z(x, t, k), -z(y, t, k), var('share', x, y, t)] for k in range(8)]
        out += [[-var('share', x, y, a), -var('share', x, y, b)] for a, b in itertools.combinations(R, 2)]
    for s in apart:
        for p, q in itertools.combinations(s, 2):
            if not fixed_side(p) and not fixed_side(q):
                out += [[-z(row_of[p], t, k), -z(row_of[q], t, k)] for t in R for k in range(8)]
            elif fixed_side(p) and fixed_side(q):
                out += [[-label(p, y), -label(q, y ^ B[t])] for t in R for y in range(16)]
            else:
                m, f = (p, q) if fixed_side(q) else (q, p)
                out += [[-label(f, y), -z(row_of[m], t, index[t][coset(t, y)])] for t in R for y in range(16)]
    free = [x for x in X if weight[x] == 1 and x not in holds and
            not any(rows[x] in s for s in apart) and not any(rows[x] in pair for pair in together)]
    for a, b in zip(free, free[1:]):
        out += [[-z(a, 0, k), -z(b, 0, l)] for k in range(8) for l in range(k)]
    return numbers, out, (rows, row_of, B, reps, named, fixed_side)


def decode(numbers, layout, answer, rounds, apart, together):
    """The rounds of a solver's answer as groups of people, checked: balanced, the rules kept, no repeats."""
    rows, row_of, B, reps, named, fixed_side = layout
    true = set()
    for line in answer:
        if line.startswith('v'):
            true |= {int(v) for v in line.split()[1:] if int(v) > 0}
    point = {f: y for f in named for y in range(16) if numbers[('label', f, y)] in true}
    unnamed = [y for y in range(16) if y not in point.values()]
    point.update(zip([p for p in range(32) if fixed_side(p) and p not in point], unnamed))
    person = {y: f for f, y in point.items()}
    result = []
    for t in range(rounds):
        groups = {}
        for x, p in enumerate(rows):
            k = next(k for k in range(8) if numbers[('z', x, t, k)] in true)
            r = reps[t][k]
            groups.setdefault(r, [person[r], person[r ^ B[t]]])
            groups[r] += [q for q, row in row_of.items() if row == x]
        result.append(sorted(sorted(g) for g in groups.values()))
    joined = {frozenset(pair) for pair in together}
    met = set()
    for groups in result:
        assert sorted(p for g in groups for p in g) == list(range(32))
        for g in groups:
            assert len(g) == 4 and sum(p % 2 for p in g) == 2
            assert all(len(set(s) & set(g)) <= 1 for s in apart)
            for pair in map(frozenset, itertools.combinations(g, 2)):
                if pair not in joined:
                    assert pair not in met, f'{sorted(pair)} meet again'
                    met.add(pair)
        assert all(any(pair <= set(g) for g in groups) for pair in joined)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--rounds', type=int, default=7)
    parser.add_argument('--apart', type=people_of, action='append', default=[], metavar='P,Q[,R]')
    parser.add_argument('--together', type=people_of, action='append', default=[], metavar='P,Q')
    parser.add_argument('--differences', type=people_of, metavar='B1,...,BR',
                        help='the b_t (1..15, all different); default: the first that hold rounds without rules')
    parser.add_argument('--decode', metavar='ANSWER',
                        help="the solver's answer to this encoding: its rounds, checked, one a line")
    args = parser.parse_args()
    differences = args.differences or difference_partition(args.rounds)
    if not differences or len(differences) != args.rounds or len(set(differences)) != args.rounds:
        sys.exit('no such differences')
    numbers, clauses, layout = clauses_for(args.rounds, args.apart, args.together, differences)
    if args.decode:
        with open(args.decode) as answer:
            for groups in decode(numbers, layout, answer, args.rounds, args.apart, args.together):
                print(' '.join(','.join(map(str, g)) for g in groups))
        return
    count = len(numbers)
    print(f'c differences {",".join(map(str, differences))}')
    print(f'p cnf {count} {len(clauses)}')
    for clause in clauses:
        print(' '.join(map(str, clause)), '0')


if __name__ == '__main__':
    main()
