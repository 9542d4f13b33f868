#!/bin/bash
# Writes the licence page that every tool shows as one C++ source: every Debian package that the
# libraries pull in (the libraries linked directly, then what they load in turn, as ldd reports), the npm
# packages of package-lock.json, the Hack font and the Lucide icons. The licence texts are grouped by
# licence family, each distinct text once with the components using it and their copyright lines. The
# page names the tool as "@PRODUCT@"; each tool puts its own name there. The source defines
# NAMESPACE::generated_page(), declared in HEADER.
#   licences.sh OUTPUT.cpp HEADER NAMESPACE PACKAGE-LOCK NODE_MODULES LIBRARY-NAME...
set -euo pipefail
export LC_ALL=C
out=$1 header=$2 namespace=$3 lock=$4 modules=$5
shift 5

resolve() { # a library name without "lib" and ".so": its path from the loader's cache
  ldconfig -p | awk -v want="lib$1.so" '!found && /x86-64/ && (index($1, want ".") == 1 || $1 == want) {print $NF; found = 1}'
}
owners() { # the packages that hold the given library files, asked of dpkg once (merged /usr aware)
  local path candidates=()
  for path in "$@"; do candidates+=("$path" "/usr$path" "$(readlink -f "$path")"); done
  dpkg -S "${candidates[@]}" 2>/dev/null | cut -d: -f1 | tr ', ' '\n\n' | sed '/^$/d' || true
}

declare -A files=()
for name in "$@"; do
  path=$(resolve "$name")
  [ -n "$path" ] || { echo "licences.sh: library $name not found" >&2; exit 1; }
  files[$path]=1
  while read -r dep; do files[$dep]=1; done < <(ldd "$path" | awk '$3 ~ /^\// {print $3}')
done
packages=$(owners "${!files[@]}" | sort -u)
packages=$(printf '%s\nfonts-hack\n' "$packages" | sort -u)

listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
declare -A versions=()
while read -r pkg ver; do versions[$pkg]=$ver; done < <(dpkg-query -W -f '${Package} ${Version}\n' $packages 2>/dev/null || true)
# One "package version" line each; a package dpkg does not know keeps the version "unknown".
for pkg in $packages; do echo "$pkg ${versions[$pkg]:-unknown}"; done > "$listing"

python3 - "$listing" "$lock" "$modules" "$out" "$header" "$namespace" <<'PY'
import json, os, re, sys, textwrap

listing, lock, modules, out, header, namespace = sys.argv[1:7]

FAMILIES = ["Apache License 2.0", "BSD 2-Clause", "BSD 3-Clause", "Creative Commons Zero", "ISC", "MIT", "zlib",
            "Other licences"]
OTHERS = FAMILIES[-1]
COPYRIGHT_LINE = re.compile(r"^\s*(copyright\b|\(c\)|©)", re.I)


def family_of(name):
    """The family of one licence short name (Debian's or SPDX's); exceptions follow their base licence."""
    base = re.split(r"\s+with\s+", name.strip(), flags=re.I)[0].lower().rstrip("+")
    if base in ("apache-2.0", "apache-2"):
        return "Apache License 2.0"
    if base.startswith("bsd-2-clause"):
        return "BSD 2-Clause"
    if base.startswith("bsd-3-clause"):
        return "BSD 3-Clause"
    if base in ("cc0", "cc0-1.0"):
        return "Creative Commons Zero"
    if base == "isc" or base.startswith("isc-"):
        return "ISC"
    if base in ("expat", "mit", "x11", "mit/x11") or base.startswith(("expat-", "mit-")):
        return "MIT"
    if base == "zlib":
        return "zlib"
    return OTHERS


def family_of_all(names):
    families = {family_of(name) for name in names}
    return families.pop() if len(families) == 1 else OTHERS


def alternatives(expression):
    """The licence names of an expression such as "GPL-2+ or AFL-2.1, and Expat"."""
    parts = re.split(r"\s*,?\s+(?:and|or)\s+|\s*,\s*", expression.strip(), flags=re.I)
    return [part for part in parts if part]


def paragraphs(text):
    """The paragraphs of a deb822 file, each a dict of field (lower case) to (first line, further lines)."""
    result, current = [], []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if current:
                result.append(current)
            current = []
        elif line[0] in " \t" and current:
            current[-1][2].append(line)
        else:
            field, _, value = line.partition(":")
            current.append((field.strip().lower(), value.strip(), []))
    if current:
        result.append(current)
    return [{field: (value, more) for field, value, more in para} for para in result]


def field_text(lines):
    """A multi-line field's text: the leading blank dropped, "." lines made empty."""
    lines = [line[1:] if line[:1] in " \t" else line for line in lines]
    lines = ["" if line.strip() == "." else line for line in lines]
    return textwrap.dedent("\n".join(lines)).strip("\n")


def split_notice(text):
    """A licence text's leading copyright lines (below a title line such as "The MIT License (MIT)", which
    the section's heading replaces) and the text without them."""
    lines = text.strip("\n").splitlines()
    filled = [k for k, line in enumerate(lines) if line.strip()]
    start = 0
    if (len(filled) > 1 and not COPYRIGHT_LINE.match(lines[filled[0]]) and COPYRIGHT_LINE.match(lines[filled[1]])
            and "licen" in lines[filled[0]].lower() and len(lines[filled[0]]) < 60):
        start = filled[1]
    holders, i = [], start
    while i < len(lines) and (not lines[i].strip() or COPYRIGHT_LINE.match(lines[i]) or
                              (holders and lines[i].strip().lower().rstrip(".") == "all rights reserved")):
        if lines[i].strip():
            holders.append(lines[i].strip())
        i += 1
    if not holders:
        return [], text.strip("\n")
    return holders, "\n".join(lines[i:]).strip("\n")


def normalised(text):
    """The text compared to find the same licence twice: case, quotes and line breaks do not count."""
    for fancy, plain in (("“", '"'), ("”", '"'), ("‘", "'"), ("’", "'")):
        text = text.replace(fancy, plain)
    return " ".join(text.lower().split())


class Page:
    def __init__(self):
        self.texts = {}  # (family, normalised text) -> {"family", "names", "text", "users": {component: holders}}

    def add(self, family, name, text, component, holders, whole=False):
        """Files one licence text under its family; a whole copyright file is kept as it stands."""
        more, body = split_notice(text) if text.strip() and not whole else ([], text.strip("\n"))
        if not body:
            body = f"The copyright file names the licence {name} without quoting its text."
        entry = self.texts.setdefault((family, normalised(body)),
                                      {"family": family, "names": [], "text": body, "users": {}})
        if name.lower() not in (known.lower() for known in entry["names"]):
            entry["names"].append(name)
        users = entry["users"].setdefault(component, [])
        for holder in holders + more:
            if holder not in users:
                users.append(holder)

    def add_debian(self, component, text):
        """Files a machine-readable copyright file's licences by the paragraphs naming them; False for a
        free-form file."""
        paras = paragraphs(text)
        if not any("files" in para and "license" in para for para in paras):
            return False
        standalone, used = {}, set()
        for para in paras:
            if "license" in para and "files" not in para and "copyright" not in para:
                name, more = para["license"]
                standalone.setdefault(name.lower(), (name or "Licence statement", field_text(more)))

        def holders_of(para):
            value, further = para.get("copyright", ("", []))
            return [line.strip() for line in [value] + further if line.strip() not in ("", ".", "-")]

        # Copyright lines without a licence of their own (such as the header's summary) go with the first
        # licence named, usually that of all files ("Files: *").
        unlicensed = [holder for para in paras if "license" not in para for holder in holders_of(para)]
        for para in paras:
            if "license" not in para or not ("files" in para or "copyright" in para):
                continue
            expression, more = para["license"]
            holders, unlicensed = unlicensed + holders_of(para), []
            names = alternatives(expression)
            body = field_text(more)
            if body or len(names) <= 1:
                # A text given with the paragraph covers the whole expression.
                used.add(expression.lower())
                name, text = expression or "Licence statement", body
                if not text:
                    name, text = standalone.get(expression.lower(), (name, ""))
                self.add(family_of_all(names), name, text, component, holders)
                continue
            for single in names:
                used.add(single.lower())
                name, text = standalone.get(single.lower(), (single, ""))
                self.add(family_of(single), name, text, component, holders)
        for key, (name, text) in standalone.items():
            if key not in used:
                self.add(family_of(name), name, text, component, [])
        return True


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return None


def npm_licence(key):
    folder = os.path.join(os.path.dirname(modules), key)
    for candidate in ("LICENSE", "LICENSE.md", "LICENSE.txt", "license", "COPYING"):
        text = read(os.path.join(folder, candidate))
        if text is not None:
            return text.strip("\n")
    return None


def fence(text):
    return "```\n" + text.rstrip() + "\n```"


page = Page()
hack = lucide = None
debian_count = npm_count = 0
for line in open(listing, encoding="utf-8"):
    name, _, version = line.strip().partition(" ")
    if not name:
        continue
    component = f"{name} {version or 'unknown'}"
    text = read(f"/usr/share/doc/{name}/copyright")
    if name == "fonts-hack":
        hack = (name, component, text or "Hack: MIT License and Bitstream Vera License.")
        continue
    debian_count += 1
    if text is None:
        page.add(OTHERS, "No copyright file", "(no copyright file installed)", component, [])
    elif not page.add_debian(component, text):
        page.add(OTHERS, "Debian copyright file", text, component, [], whole=True)
for key, info in sorted(json.load(open(lock, encoding="utf-8"))["packages"].items()):
    if not key:
        continue
    name = key.split("node_modules/")[-1]
    component = f"{name} {info.get('version', 'unknown')}"
    licence = info.get("license") or "unknown licence"
    text = npm_licence(key)
    if name == "lucide-static":
        lucide = (name, component, text or "ISC License")
        continue
    npm_count += 1
    page.add(family_of_all(alternatives(licence.strip("()"))), licence, text or licence, component, [])

lines = ["# Third-Party Licences", "",
         f"@PRODUCT@ is © 2026 Tamlore Labs. It is built with {debian_count + npm_count} open-source libraries "
         f"({debian_count} Debian packages and {npm_count} npm packages) and two asset sets, the Hack font and the "
         "Lucide icons. Their licences follow, grouped by licence: each licence text appears once, with the "
         "components that use it and their copyright lines. This page was generated when the program was built.",
         "", "## Fonts and icons", ""]
for title, asset in (("Hack", hack), ("Lucide", lucide)):
    if asset:
        lines += [f"### {title} — {asset[0]}", f"Used by: {asset[1]}", fence(asset[2]), ""]
for family in FAMILIES:
    entries = sorted((entry for entry in page.texts.values() if entry["family"] == family),
                     key=lambda entry: (" / ".join(entry["names"]).lower(), sorted(entry["users"])))
    if not entries:
        continue
    lines += [f"## {family}", ""]
    for entry in entries:
        users = sorted(entry["users"])
        lines.append(f"### {' / '.join(entry['names'])} — {', '.join(user.split(' ')[0] for user in users)}")
        lines.append("Used by: " + ", ".join(users))
        # Components with the same copyright lines share one list.
        notices = {}
        for user in users:
            if entry["users"][user]:
                notices.setdefault(tuple(entry["users"][user]), []).append(user)
        block = []
        for holders, who in notices.items():
            block += [f"Copyright of {', '.join(who)}:"] + ["  " + holder for holder in holders] + [""]
        lines += [fence("\n".join(block + [entry["text"]])), ""]
text = "\n".join(lines)

# A raw string literal cannot hold its own closing delimiter: pick one the text does not contain.
delimiter = "LICENCES"
while f"){delimiter}\"" in text:
    delimiter += "X"
# Pieces well under the compiler's string literal limit.
pieces, piece = [], ""
for line in text.splitlines(keepends=True):
    piece += line
    if len(piece) > 30000:
        pieces.append(piece)
        piece = ""
pieces.append(piece)
with open(out + ".tmp", "w", encoding="utf-8") as source:
    source.write(f"// Generated by cmake/licences.sh; do not edit.\n#include <{header}>\nnamespace {namespace} {{\n"
                 "std::string_view generated_page() {\n    static const char text[] =\n")
    for piece in pieces:
        source.write(f'        R"{delimiter}({piece}){delimiter}"\n')
    source.write(f"    ;\n    return std::string_view(text, sizeof(text) - 1);\n}}\n}} // namespace {namespace}\n")
os.replace(out + ".tmp", out)
PY
