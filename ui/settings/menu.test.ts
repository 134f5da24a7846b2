import { describe, expect, it } from 'vitest';
import { bindingToAccelerator, displayBinding } from './bindings';
import {
  languagePreferenceForMenu,
  menuAccelerators,
  menuCheckedIds,
  pushMenuLabelsAndChecks,
  themePreferenceForMenu,
  type AcceleratorEntry,
} from './menu';
import { accumulateWheel, stepFontScale, wheelDeltaPixels } from './fontScale';

describe('menu check marks', () => {
  it('sends exactly mode, language and theme, in that order', () => {
    expect(menuCheckedIds('edit', 'auto', 'system')).toEqual(['editMode', 'langAuto', 'themeSystem']);
    expect(menuCheckedIds('source', 'zh-CN', 'dark')).toEqual(['sourceMode', 'langZh', 'themeDark']);
    expect(menuCheckedIds('mixed', 'en', 'parchment')).toEqual(['mixedMode', 'langEn', 'themeParchment']);
    expect(menuCheckedIds('browse', 'en', 'mint')).toEqual(['browseMode', 'langEn', 'themeMint']);
  });

  it('maps the language and theme menu commands to preferences', () => {
    expect(['langAuto', 'langZh', 'langEn', 'themeDark'].map(languagePreferenceForMenu)).toEqual(['auto', 'zh-CN', 'en', null]);
    expect(['themeSystem', 'themeParchment', 'themeDark', 'themeMint', 'langEn'].map(themePreferenceForMenu)).toEqual([
      'system',
      'parchment',
      'dark',
      'mint',
      null,
    ]);
  });
});

describe('menu pushes', () => {
  it('sends labels before check marks and ignores failures of either', async () => {
    const calls: string[] = [];
    pushMenuLabelsAndChecks(
      {
        setMenuLabels: (labels) => {
          calls.push(`labels:${labels.save}`);
          return Promise.reject(new Error('no host'));
        },
        setMenuChecked: (checked) => {
          calls.push(`checked:${checked.join()}`);
          throw new Error('no host');
        },
      },
      'en',
      menuCheckedIds('edit', 'en', 'dark'),
    );
    await Promise.resolve();
    expect(calls).toEqual(['labels:Save', 'checked:editMode,langEn,themeDark']);
  });
});

describe('menu accelerators', () => {
  const entries: AcceleratorEntry[] = [
    { id: 'settings', command: 'settings', menu: true },
    { id: 'toggleSource', command: 'toggleSourceMode', menu: false },
    { id: 'codeComment', menu: false },
    { id: 'prevTab', command: 'prevTab', menu: false },
    { id: 'heading1', command: 'formatHeading1', editorAction: 'heading-1', menu: true },
    { id: 'link', command: 'formatLink', editorAction: 'link', menu: true },
    { id: 'save', command: 'save', menu: true },
  ];
  const bindings = { settings: 'Mod+,', toggleSource: 'Mod+/', heading1: 'Mod+1', link: 'Mod+Shift+K', save: '' };

  it('keys menu entries by id or, with an editor action, by command; unset is null', () => {
    expect(menuAccelerators(entries, bindings)).toEqual({
      settings: 'CmdOrCtrl+Comma',
      formatHeading1: 'CmdOrCtrl+1',
      formatLink: 'CmdOrCtrl+Shift+K',
      save: null,
    });
  });

  it('clears every accelerator while suspended', () => {
    expect(Object.values(menuAccelerators(entries, bindings, true))).toEqual([null, null, null, null]);
  });

  it.each([
    ['Mod+S', 'CmdOrCtrl+S', 'Ctrl/⌘ + S'],
    ['Mod+Shift+[', 'CmdOrCtrl+Shift+BracketLeft', 'Ctrl/⌘ + Shift + ['],
    ['Mod+Shift+Alt+\\', 'CmdOrCtrl+Shift+Alt+Backslash', 'Ctrl/⌘ + Shift + Alt + \\'],
    ["Mod+'", 'CmdOrCtrl+Quote', "Ctrl/⌘ + '"],
    ['Mod+`', 'CmdOrCtrl+Backquote', 'Ctrl/⌘ + `'],
    ['Mod+F12', 'CmdOrCtrl+F12', 'Ctrl/⌘ + F12'],
    ['', null, ''],
    ['Mod+Ctrl+A', null, ''],
    ['Mod+F13', null, ''],
  ])('binding %j → %j, shown %j', (binding, accelerator, display) => {
    expect(bindingToAccelerator(binding)).toBe(accelerator);
    expect(displayBinding(binding)).toBe(display);
  });
});

describe('font scale by wheel', () => {
  it('steps once per 40 px either way, resetting the accumulator, clamped at the ends', () => {
    let acc = 0;
    const steps: number[] = [];
    for (const delta of [-15, -15, -15, 30, 30, wheelDeltaPixels(-3, 1)]) {
      const r = accumulateWheel(acc, delta);
      acc = r.accumulator;
      steps.push(r.step);
    }
    expect(steps).toEqual([0, 0, 1, 0, -1, 1]);
    expect(stepFontScale('xlarge', 1)).toBe('xlarge');
    expect(stepFontScale('small', -1)).toBe('small');
    expect(stepFontScale('normal', 1)).toBe('large');
  });
});
