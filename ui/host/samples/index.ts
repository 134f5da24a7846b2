/** Documents seeded into the browser fallback's virtual file system (path → text). */

import welcome from './welcome.md?raw';
import tour from './markdown-tour.md?raw';
import diagrams from './diagrams-and-math.md?raw';
import tasks from './tasks.md?raw';

export const SAMPLE_DOCUMENTS: Record<string, string> = {
  'welcome.md': welcome,
  'notes/markdown-tour.md': tour,
  'notes/diagrams-and-math.md': diagrams,
  'notes/tasks.md': tasks,
};

/** The sample the browser fallback opens first. */
export const FIRST_SAMPLE = 'welcome.md';
