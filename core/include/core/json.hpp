#pragma once

// Strict JSON: a pull reader that keeps line and column and reports failures in the texts users of the
// studio's files know ("missing field `entry` at line 3 column 1"), a pretty writer, and declarations
// that turn a record's key table into its reader and writer.
//
//   auto manifest = core::json::from_text<ProjectManifest>(text);   // expected<ProjectManifest, Error>
//   if (!manifest) puts(manifest.error().text().c_str());
//   std::string out = core::json::to_text(*manifest) + "\n";
//
// Pieces: json/reader.hpp (Reader), json/value.hpp (Value tree with spans), json/writer.hpp (Writer),
// json/codec.hpp (Codec<T>, from_text, to_text, Variants<E>), json/record.hpp (Schema<T>, Record, fields).

#include <core/json/codec.hpp>
#include <core/json/error.hpp>
#include <core/json/number_text.hpp>
#include <core/json/reader.hpp>
#include <core/json/record.hpp>
#include <core/json/value.hpp>
#include <core/json/writer.hpp>
