import { describe, expect, it, vi } from 'vitest';

import { CommandDispatcher } from './commands';

function dispatcher(blocked = false) {
  const target = { blocked: vi.fn(() => blocked), openRecent: vi.fn(), fail: vi.fn() };
  return { target, commands: new CommandDispatcher(target) };
}

describe('command dispatch', () => {
  it('runs registered commands and opens "recent:" paths', () => {
    const { target, commands } = dispatcher();
    const save = vi.fn();
    commands.register('save', save);
    expect(commands.dispatch('save')).toBe(true);
    expect(commands.dispatch('recent:/notes/a.md')).toBe(true);
    expect(save).toHaveBeenCalledTimes(1);
    expect(target.openRecent).toHaveBeenCalledWith('/notes/a.md');
    expect(commands.dispatch('exportHtml')).toBe(false);
  });

  it('ignores every command while blocked (a prompt is open)', () => {
    const { target, commands } = dispatcher(true);
    const save = vi.fn();
    commands.register('save', save);
    expect(commands.dispatch('save')).toBe(false);
    expect(commands.dispatch('recent:/a.md')).toBe(false);
    expect(save).not.toHaveBeenCalled();
    expect(target.openRecent).not.toHaveBeenCalled();
  });

  it('reports thrown and rejected failures', async () => {
    const { target, commands } = dispatcher();
    commands.register('a', () => {
      throw new Error('sync');
    });
    commands.register('b', () => Promise.reject(new Error('async')));
    commands.dispatch('a');
    commands.dispatch('b');
    await Promise.resolve();
    await Promise.resolve();
    expect(target.fail.mock.calls.map(([e]) => (e as Error).message)).toEqual(['sync', 'async']);
  });

  it('a remover only removes its own handler', () => {
    const { commands } = dispatcher();
    const first = vi.fn();
    const second = vi.fn();
    const removeFirst = commands.register('x', first);
    commands.register('x', second);
    removeFirst();
    commands.dispatch('x');
    expect(second).toHaveBeenCalled();
    expect(first).not.toHaveBeenCalled();
  });
});
