"""Prints what a reader sees in an .xlsx or .docx, one fact per line.

Used by the office server tests: python3 read_office.py xlsx|docx|docx-fonts FILE
"""
import re
import sys

# openpyxl hands over the text of an inline string as stored, with the file
# format's _xHHHH_ escapes (ST_Xstring) still in it; Excel and LibreOffice
# read each as the character it stands for, and so does this reader.
ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


def unescaped(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def kind_of(value):
    """n: a number, d: a date (and time), t: a time of day, s: text."""
    import datetime
    if isinstance(value, datetime.datetime):
        return "d"
    if isinstance(value, datetime.time):
        return "t"
    return "n" if isinstance(value, (int, float)) else "s"


def dump_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    print("sheets", len(book.worksheets))
    sheet = book.worksheets[0]
    # Only the stored cells: walking the whole used area of a sheet with a
    # far corner cell would take millions of empty cells.
    for _, cell in sorted(sheet._cells.items()):
        if True:
            at = cell.coordinate
            value = cell.value
            if isinstance(value, str):
                value = unescaped(value)
            if value is not None:
                print("cell", at, kind_of(value), value)
            if cell.number_format != "General":
                print("format", at, cell.number_format)
            if cell.fill is not None and cell.fill.fill_type == "solid":
                print("fill", at, cell.fill.fgColor.rgb)
            rotation = cell.alignment.textRotation if cell.alignment is not None else 0
            if rotation:
                print("rotation", at, rotation)
    for index, dim in sorted(sheet.row_dimensions.items()):
        if dim.alignment is not None and dim.alignment.textRotation:
            print("row", index, "rotation", dim.alignment.textRotation)
        if dim.height:
            print("row", index, "height", dim.height)
    for letter, dim in sorted(sheet.column_dimensions.items()):
        if dim.customWidth or dim.width:
            print("width", letter, round(dim.width, 2))


def dump_docx(path):
    import docx
    from docx.oxml.ns import qn
    from docx.table import Table
    from docx.text.paragraph import Paragraph
    document = docx.Document(path)
    for child in document.element.body.iterchildren():
        tag = child.tag.split("}")[1]
        if tag == "p":
            print("p", Paragraph(child, document).text)
        elif tag == "tbl":
            table = Table(child, document)
            print("table", len(table.rows), len(table.columns))
            for r, row in enumerate(table.rows, 1):
                print("row", "|".join(cell.text for cell in row.cells))
                for c, cell in enumerate(row.cells, 1):
                    shading = cell._tc.tcPr.find(qn("w:shd")) if cell._tc.tcPr is not None else None
                    if shading is not None:
                        print("shade", r, c, shading.get(qn("w:val")))
            borders = child.find(qn("w:tblPr")).find(qn("w:tblBorders"))
            print("borders", " ".join(sorted({b.get(qn("w:val")) for b in borders})))
    section = document.sections[0]
    print("orientation", "landscape" if section.orientation == 1 else "portrait")
    print("page", round(section.page_width.mm), round(section.page_height.mm))
    print("size", document.styles["Normal"].font.size.pt)


def dump_docx_fonts(path):
    """The fonts of the document's defaults and of its Normal style, for
    Latin (ascii, hAnsi) and East Asian text."""
    import docx
    from docx.oxml.ns import qn
    document = docx.Document(path)
    defaults = document.styles.element.find(qn("w:docDefaults")).find(qn("w:rPrDefault")).find(qn("w:rPr"))
    for name, properties in (("defaults", defaults), ("Normal", document.styles["Normal"].element.rPr)):
        fonts = properties.find(qn("w:rFonts")) if properties is not None else None
        found = [fonts.get(qn("w:" + kind)) if fonts is not None else None for kind in ("ascii", "hAnsi", "eastAsia")]
        print("fonts", name, *("%s=%s" % pair for pair in zip(("ascii", "hAnsi", "eastAsia"), found)))


if __name__ == "__main__":
    {"xlsx": dump_xlsx, "docx": dump_docx, "docx-fonts": dump_docx_fonts}[sys.argv[1]](sys.argv[2])
