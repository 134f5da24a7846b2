#pragma once

// The file command family: `authorize_path` and the document, folder, scan and asset commands.
// The commands themselves live in fs_paths, fs_io, fs_list and fs_assets as plain functions.

namespace inkora {

class CommandTable;

namespace commands::fs {

/// Binds `authorize_path`, `authorize_link`, `fs_read`, `fs_stat`, `fs_write`, `fs_write_bytes`,
/// `list_dir`, `search_dir`, `read_image`, `read_model`, `save_document_image`,
/// `save_document_model` and `save_export_asset`.
void bind(CommandTable &table);

} // namespace commands::fs
} // namespace inkora
