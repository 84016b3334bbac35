"""Checks every XML part of .xlsx and .docx packages against the ECMA-376
transitional schemas in tests/ooxml-schemas, with xmllint.

    python3 ooxml_check.py FILE_OR_FOLDER...

A folder stands for the .xlsx and .docx files directly in it.  Prints one
line per problem and exits 1 when there is any; silent and 0 otherwise.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

SCHEMAS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ooxml-schemas")

# The schema of a part, by the namespace of its root element.
SCHEMA_BY_NAMESPACE = {
    "http://schemas.openxmlformats.org/package/2006/content-types": "opc-xsd/opc-contentTypes.xsd",
    "http://schemas.openxmlformats.org/package/2006/relationships": "opc-xsd/opc-relationships.xsd",
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties": "stand-ins/core-properties.xsd",
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties":
        "shared-documentPropertiesExtended.xsd",
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main": "sml.xsd",
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main": "wml.xsd",
    "http://schemas.openxmlformats.org/drawingml/2006/main": "dml-main.xsd",
}
SPREADSHEET_NAMESPACE = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"

# Excel itself writes xml:space="preserve" on the <t> of a string, and
# libxlsxwriter does as Excel does; the schema has no attribute there.
PRESERVED_TEXT = re.compile(rb'<t xml:space="preserve">')


def packages(arguments):
    for argument in arguments:
        if os.path.isdir(argument):
            for name in sorted(os.listdir(argument)):
                if name.endswith((".xlsx", ".docx")):
                    yield os.path.join(argument, name)
        else:
            yield argument


def root_namespace(data):
    tag = ElementTree.fromstring(data).tag
    return tag[1:].split("}")[0] if tag.startswith("{") else ""


def unpack(package, into, groups, problems):
    """Writes the XML parts of |package| under |into|, listing each under its schema."""
    try:
        archive = zipfile.ZipFile(package)
    except (OSError, zipfile.BadZipFile) as error:
        problems.append(f"{package}: not a package: {error}")
        return
    with archive:
        for name in archive.namelist():
            if not name.endswith((".xml", ".rels")):
                continue
            data = archive.read(name)
            try:
                namespace = root_namespace(data)
            except ElementTree.ParseError as error:
                problems.append(f"{package}: {name}: not well-formed: {error}")
                continue
            schema = SCHEMA_BY_NAMESPACE.get(namespace)
            if schema is None:
                problems.append(f"{package}: {name}: no schema for the namespace '{namespace}'")
                continue
            if namespace == SPREADSHEET_NAMESPACE:
                data = PRESERVED_TEXT.sub(b"<t>", data)
            path = os.path.join(into, f"part{sum(len(p) for p in groups.values())}.xml")
            with open(path, "wb") as part:
                part.write(data)
            groups.setdefault(schema, []).append((path, f"{package}: {name}"))


def start_xmllint(schema, parts):
    """Starts xmllint on all |parts| of one schema."""
    return subprocess.Popen(
        ["xmllint", "--nonet", "--noout", "--schema", os.path.join(SCHEMAS, schema)] + [p for p, _ in parts],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def collect(schema, parts, run, problems):
    """Adds what xmllint reported, with each part named by its package."""
    errors = run.communicate()[1]
    if run.returncode == 0:
        return
    before = len(problems)
    for line in errors.splitlines():
        if "Skipping import" in line or line.endswith(" validates"):
            continue
        for path, label in parts:
            line = line.replace(path, label)
        problems.append(line)
    if len(problems) == before:
        problems.append(f"xmllint failed ({run.returncode}) with {schema}")


def check(arguments):
    if shutil.which("xmllint") is None:
        return ["xmllint is missing: scripts/setup.sh installs it (libxml2-utils)"]
    problems = []
    with tempfile.TemporaryDirectory(prefix="ooxml-check-") as scratch:
        groups = {}
        for package in packages(arguments):
            unpack(package, scratch, groups, problems)
        # One xmllint per schema, all at once: loading the large schemas is
        # most of the cost.
        runs = [(schema, parts, start_xmllint(schema, parts)) for schema, parts in sorted(groups.items())]
        for schema, parts, run in runs:
            collect(schema, parts, run, problems)
    return problems


def main():
    problems = check(sys.argv[1:])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
