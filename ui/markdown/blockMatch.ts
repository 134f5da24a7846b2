// Which top-level blocks of an edited document are blocks of the baseline.
// An unchanged block is the very node object the baseline holds (editing
// keeps the nodes it does not touch), so blocks are matched by identity
// first, however many and however far apart the edits are; the stretches
// between those anchors are matched by their text.

/** Pairs of (baseline index, current index), both increasing. */
export type Pairs = Array<[number, number]>;

/** Matched pairs as one flat list: baseline index, current index, baseline index, … */
export type FlatPairs = number[];

/** Above this many cells a stretch is not compared by a full table. */
const MAX_TABLE_CELLS = 1_000_000;

/**
 * Indices of a longest strictly increasing subsequence of `values`
 * (patience sorting, O(n log n)).
 */
function longestIncreasing(values: readonly number[]): number[] {
  const tails: number[] = [];
  const previous = new Int32Array(values.length);
  for (let k = 0; k < values.length; k++) {
    let low = 0;
    let high = tails.length;
    while (low < high) {
      const mid = (low + high) >>> 1;
      if (values[tails[mid]] < values[k]) low = mid + 1;
      else high = mid;
    }
    previous[k] = low > 0 ? tails[low - 1] : -1;
    tails[low] = k;
  }
  const out = new Array<number>(tails.length);
  for (let k = tails.length ? tails[tails.length - 1] : -1, at = tails.length - 1; k >= 0; k = previous[k], at--) out[at] = k;
  return out;
}

/** Pairs of a longest chain among candidate pairs given in increasing current order. */
function chain(candidates: Pairs): Pairs {
  return longestIncreasing(candidates.map(([i]) => i)).map((k) => candidates[k]);
}

/** The blocks the baseline holds as the same objects, between the common ends, as increasing pairs. */
function identityPairs<T extends object>(base: readonly T[], current: readonly T[], from: number, baseEnd: number, currentEnd: number): Pairs {
  const where = new Map<T, number>();
  for (let i = from; i < baseEnd; i++) where.set(base[i], i);
  const candidates: Pairs = [];
  for (let j = from; j < currentEnd; j++) {
    const i = where.get(current[j]);
    if (i !== undefined) candidates.push([i, j]);
  }
  return chain(candidates);
}

/** A longest common subsequence of two short stretches by a full table. */
function tablePairs(base: readonly string[], current: readonly string[], at: [number, number]): Pairs {
  const m = base.length;
  const n = current.length;
  const width = n + 1;
  const table = new Uint32Array((m + 1) * width);
  for (let i = m - 1; i >= 0; i--) {
    for (let j = n - 1; j >= 0; j--) {
      table[i * width + j] =
        base[i] === current[j] ? table[(i + 1) * width + j + 1] + 1 : Math.max(table[(i + 1) * width + j], table[i * width + j + 1]);
    }
  }
  const pairs: Pairs = [];
  let i = 0;
  let j = 0;
  while (i < m && j < n) {
    if (base[i] === current[j]) {
      pairs.push([at[0] + i, at[1] + j]);
      i++;
      j++;
    } else if (table[(i + 1) * width + j] >= table[i * width + j + 1]) i++;
    else j++;
  }
  return pairs;
}

/**
 * Equal texts between two stretches: the common ends, then a full table
 * when it is small, else the texts that stand once on each side (in order)
 * with a table between each two of those where that is small.
 */
function textPairs(base: readonly string[], current: readonly string[], at: [number, number]): Pairs {
  let m = base.length;
  let n = current.length;
  let start = 0;
  while (start < m && start < n && base[start] === current[start]) start++;
  let end = 0;
  while (end < m - start && end < n - start && base[m - 1 - end] === current[n - 1 - end]) end++;
  const head: Pairs = [];
  for (let k = 0; k < start; k++) head.push([at[0] + k, at[1] + k]);
  const tail: Pairs = [];
  for (let k = end; k > 0; k--) tail.push([at[0] + m - k, at[1] + n - k]);
  const b = base.slice(start, m - end);
  const c = current.slice(start, n - end);
  m = b.length;
  n = c.length;
  const middleAt: [number, number] = [at[0] + start, at[1] + start];
  let middle: Pairs = [];
  if (m && n) {
    if ((m + 1) * (n + 1) <= MAX_TABLE_CELLS) middle = tablePairs(b, c, middleAt);
    else middle = uniquePairs(b, c, middleAt);
  }
  return head.concat(middle, tail);
}

function uniquePairs(base: readonly string[], current: readonly string[], at: [number, number]): Pairs {
  const counts = new Map<string, { base: number; current: number; i: number }>();
  base.forEach((text, i) => {
    const entry = counts.get(text);
    if (entry) entry.base++;
    else counts.set(text, { base: 1, current: 0, i });
  });
  const candidates: Pairs = [];
  current.forEach((text) => {
    const entry = counts.get(text);
    if (entry) entry.current++;
  });
  current.forEach((text, j) => {
    const entry = counts.get(text);
    if (entry && entry.base === 1 && entry.current === 1) candidates.push([entry.i, j]);
  });
  const anchors = chain(candidates);
  const out: Pairs = [];
  let i0 = 0;
  let j0 = 0;
  const between = (i1: number, j1: number) => {
    const m = i1 - i0;
    const n = j1 - j0;
    if (m && n && (m + 1) * (n + 1) <= MAX_TABLE_CELLS) {
      for (const pair of tablePairs(base.slice(i0, i1), current.slice(j0, j1), [at[0] + i0, at[1] + j0])) out.push(pair);
    }
  };
  for (const [i, j] of anchors) {
    between(i, j);
    out.push([at[0] + i, at[1] + j]);
    i0 = i + 1;
    j0 = j + 1;
  }
  between(base.length, current.length);
  return out;
}

/**
 * Matches the current blocks to the baseline blocks: by identity, then by
 * text (`textOf`, asked only for blocks between identity matches) in every
 * stretch between two identity matches. Never gives up on a large document:
 * what cannot be matched is written anew, nothing else.
 */
export function matchBlocks<T extends object>(base: readonly T[], current: readonly T[], textOf: (block: T) => string): FlatPairs {
  const m = base.length;
  const n = current.length;
  const out: FlatPairs = [];
  // The common ends first (most saves change a few blocks in the middle), then the rest by lookup.
  let start = 0;
  while (start < m && start < n && base[start] === current[start]) start++;
  let end = 0;
  while (end < m - start && end < n - start && base[m - 1 - end] === current[n - 1 - end]) end++;
  for (let k = 0; k < start; k++) out.push(k, k);
  let i0 = start;
  let j0 = start;
  const stretch = (i1: number, j1: number) => {
    if (i1 > i0 && j1 > j0) {
      for (const [i, j] of textPairs(base.slice(i0, i1).map(textOf), current.slice(j0, j1).map(textOf), [i0, j0])) out.push(i, j);
    }
  };
  for (const [i, j] of identityPairs(base, current, start, m - end, n - end)) {
    stretch(i, j);
    out.push(i, j);
    i0 = i + 1;
    j0 = j + 1;
  }
  stretch(m - end, n - end);
  for (let k = end; k > 0; k--) out.push(m - k, n - k);
  return out;
}
