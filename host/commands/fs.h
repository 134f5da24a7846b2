#pragma once

// The file command family: `authorize_path` and the document, folder and scan commands.
// The commands themselves live in fs_paths, fs_io and fs_list as plain functions.

namespace inkora {

class CommandTable;

namespace commands::fs {

/// Binds `authorize_path`, `fs_read`, `fs_stat`, `fs_write`, `fs_write_bytes`, `list_dir`, `search_dir`.
void bind(CommandTable &table);

} // namespace commands::fs
} // namespace inkora
