"""Checks a package's copyright file against the libraries compiled into the program.

    check_copyright.py COPYRIGHT_FILE

The file must parse strictly in Debian's machine-readable format, give every licence it names its
text, and, for every header of the header-only libraries the program compiles in (as installed
under /usr/include), hold each copyright line and the licence text that the library's own Debian
package states for that header. Prints what is wrong and exits 1, or exits 0.
"""

import pathlib
import sys

from debian.copyright import Copyright, Error as FormatError

# Header folder under /usr/include, the Debian package that installs it.
LIBRARIES = {"nlohmann": "nlohmann-json3-dev", "toml++": "libtomlplusplus-dev"}


def read(path):
    with open(path, encoding="utf-8") as file:
        return Copyright(file, strict=True)


def licence_texts(copyright):
    """Licence name -> its text, from standalone licence paragraphs and from files paragraphs."""
    texts = {}
    for paragraph in copyright.all_license_paragraphs():
        texts[paragraph.license.synopsis] = paragraph.license.text
    for paragraph in copyright.all_files_paragraphs():
        if paragraph.license.text:
            texts[paragraph.license.synopsis] = paragraph.license.text
    return texts


def words(text):
    # Paragraph breaks (" .") and line wrapping differ between copies of the same licence.
    return [word for word in text.split() if word != "."]


def holders(paragraph):
    return {line.strip() for line in paragraph.copyright.splitlines() if line.strip()}


def main(path):
    problems = []
    try:
        ours = read(path)
    except FormatError as error:
        print(f"{path}: {error}")
        return 1
    our_texts = licence_texts(ours)
    for paragraph in ours.all_files_paragraphs():
        name = paragraph.license.synopsis
        if not our_texts.get(name, "").strip():
            problems.append(f"{' '.join(paragraph.files)}: the licence {name} has no text")

    for folder, package in LIBRARIES.items():
        theirs = read(f"/usr/share/doc/{package}/copyright")
        their_texts = licence_texts(theirs)
        headers = sorted(pathlib.Path("/usr/include", folder).rglob("*"))
        headers = [header for header in headers if header.is_file()]
        if not headers:
            problems.append(f"no headers of {package} under /usr/include/{folder}")
        for header in headers:
            their = theirs.find_files_paragraph(str(header.relative_to("/usr")))
            our = ours.find_files_paragraph(str(header))
            if their is None:
                continue
            if our is None or our.files == ("*",):
                problems.append(f"{header}: no stanza of its own")
                continue
            missing = holders(their) - holders(our)
            if missing:
                problems.append(f"{header}: missing the copyright lines {sorted(missing)}")
            licence = their.license.synopsis
            if our.license.synopsis != licence:
                problems.append(f"{header}: licence {our.license.synopsis}, {package} says {licence}")
            elif words(our_texts.get(licence, "")) != words(their_texts.get(licence, "")):
                problems.append(f"{header}: the text of {licence} differs from {package}'s")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
