// path.h: text operations on paths, the application-data folder and folder
// creation.
// Paths are byte strings (UTF-8). The separator written is '/'; when searching,
// '/' and '\\' both count. A function with an `out` argument writes into it when
// it is given (its size is stated per function) or returns a new string, which
// the caller frees, when it is NULL.
//
// The application-data folder is ${XDG_DATA_HOME:-$HOME/.local/share}/<folder>,
// where Linux keeps each user's program data (the desktop's own folder on
// other systems, such as ~/Library/Application Support, has no place here);
// make_appdata_path returns NULL when neither variable gives an absolute folder.
#pragma once
#include <cstddef>

char *find_last_dirchar(const char *path, int ignore_last);	// last separator, NULL when none (path itself when nothing to scan)
char *remove_name_from_path(char *out, const char *path);	// folder part, without its last separator; NULL when none. out: strlen(path) + 1 bytes
const char *get_filename_from_path(const char *path);	// just after the last separator (path itself without one)
char *remove_extension_from_path(char *out, const char *path);	// text before the last '.'; NULL when none. out: strlen(path) + 1 bytes
// The lower-cased text after the last '.' of the file name into out (out_size bytes
// with its zero); "" when there is none or it doesn't fit; NULL for NULL arguments
// or a path of at most one character
char *extract_file_extension(const char *path, char *out, size_t out_size);
char *append_name_to_path(char *out, const char *dir, const char *name);	// dir + '/' + name; out: strlen(dir) + strlen(name) + 2 bytes, may be dir
char *make_appdata_path(const char *folder, const char *name, int make_dir);	// new string; NULL without a home folder
int create_dir(const char *path);		// one folder, mode 0755; 0 when made
int create_dir_recursive(const char *path);	// with all missing parents; 0 when the folder exists afterwards

int check_path_against_extension_list(const char *path, const char **list, size_t n);	// 1 when the extension is in the list
int check_path_against_extension_list(const char *path, char **list, size_t n);
int is_path_image_file(const char *path);
int is_path_video_file(const char *path);
