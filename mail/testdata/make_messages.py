"""Writes mail as real mail programs write it, with Python's email package,
for the mail library's tests: make_messages.py OUTDIR DATADIR, DATADIR being
Python's test_email data (its pictures are attached as they are)."""
import email.policy
import io
import os
import sys
import zipfile
from email.message import EmailMessage
from email.mime.base import MIMEBase
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email import encoders
from email.header import Header

out, data = sys.argv[1], sys.argv[2]


def write(name, message):
    policy = email.policy.SMTP if isinstance(message, EmailMessage) else email.policy.compat32
    with open(os.path.join(out, name), "wb") as f:
        f.write(message.as_bytes(policy=policy))


def base(subject, sender="Ann Lee <ann@example.org>"):
    m = EmailMessage()
    m["From"] = sender
    m["To"] = "Bob Stone <bob@example.org>, carol@example.org"
    m["Subject"] = subject
    m["Date"] = "Mon, 4 Jan 2027 09:00:00 +0100"
    return m


def read(name):
    with open(os.path.join(data, name), "rb") as f:
        return f.read()


def small_pdf():
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"]
    body = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objects, 1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 4\n0000000000 65535 f \n"
    for o in offsets:
        body += b"%010d 00000 n \n" % o
    body += b"trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return body


def small_zip():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("notes/readme.txt", "Notes for the meeting.\n" * 50)
        z.writestr("data.bin", bytes(range(256)) * 8)
    return buffer.getvalue()


# A word document's first bytes (the OLE2 signature) and some noise.
DOC = bytes.fromhex("d0cf11e0a1b11ae1") + bytes((i * 37) % 256 for i in range(3000))

m = base("Pictures and papers")
m.set_content("Here are the pictures, the paper and the archive.\n\nAnn\n")
for name, sub in (("python.png", "png"), ("python.jpg", "jpeg"), ("python.gif", "gif"),
                  ("python.bmp", "bmp")):
    m.add_attachment(read(name), maintype="image", subtype=sub, filename=name)
m.add_attachment(small_pdf(), maintype="application", subtype="pdf", filename="paper.pdf")
m.add_attachment(small_zip(), maintype="application", subtype="zip", filename="archive.zip")
m.add_attachment(DOC, maintype="application", subtype="msword", filename="letter.doc")
write("py_attachments.eml", m)

NEWSLETTER = """<!DOCTYPE html><html><head><title>Harbour news</title>
<style>p { color: blue; }</style><script>var x = 1 < 2;</script></head>
<body><h1>Harbour Lights News</h1>
<p>Dear caller, the <b>summer</b> meeting is on <i>Friday</i>&nbsp;at the harbour &amp; the
club house. Bring a friend, bring a chair, and bring your stories of the winter that was long
and cold and full of modems.</p>
<ul><li>Boats</li><li>Nets &lt;new&gt;</li></ul>
<ol><li>Arrive</li><li>Talk</li></ol>
<table><tr><td>Mon</td><td>Closed</td></tr><tr><td>Tue</td><td>Open</td></tr></table>
<p>Read more at <a href="https://example.org/news">our page</a> or
<a href="https://example.org/">https://example.org/</a>.<br>Thanks!</p>
<p><img src="https://example.org/logo.png" alt="Harbour logo"></p>
<pre>  kept   as
    written</pre>
</body></html>
"""

m = base("Harbour news")
m.set_content(NEWSLETTER, subtype="html")
write("py_newsletter.eml", m)

m = base("Plain and fancy")
m.set_content("The plain words of the message.\n\nSee you soon.\n")
m.add_alternative("<html><body><p>The <b>fancy</b> words of the message.</p></body></html>",
                  subtype="html")
write("py_alternative.eml", m)

CYRILLIC = "Привет, мир! Съешь же ещё этих мягких французских булок.\n"
CJK = "你好，世界。こんにちは世界。안녕하세요.\n"
for cte in ("quoted-printable", "base64"):
    m = base("Привет 你好 " + cte)
    m.set_content(CYRILLIC + CJK, charset="utf-8", cte=cte)
    write("py_utf8_%s.eml" % cte, m)

m = MIMEText(CYRILLIC, "plain", "koi8-r")
m["From"] = "=?koi8-r?b?7cHbwQ==?= <masha@example.ru>"
m["To"] = "bob@example.org"
m["Subject"] = Header("Письмо в KOI8-R", "koi8-r")
write("py_koi8r.eml", m)

m = base("Long names")
m.set_content("Files with long and foreign names.\n")
long_name = "Überweisung für das Geschäftsjahr 2026 mit einer sehr langen Beschreibung.txt"
m.add_attachment(b"first file\n", maintype="text", subtype="plain",
                 filename=("utf-8", "", long_name))
m.add_attachment(b"second file\n", maintype="application", subtype="octet-stream",
                 filename="résumé-Ĳssel.bin")
m.add_attachment(b"%PDF-1.4 fake\n", maintype="application", subtype="pdf",
                 filename="Отчёт.pdf")
write("py_rfc2231.eml", m)

# RFC 2047 words in the name, as some mail programs write them.
m = MIMEMultipart()
m["From"] = "ann@example.org"
m["Subject"] = "Encoded name"
m.attach(MIMEText("See the file.\n"))
part = MIMEBase("application", "octet-stream")
part.set_payload(b"\x00\x01binary\xff")
encoders.encode_base64(part)
part["Content-Disposition"] = 'attachment; filename="=?utf-8?q?Gr=C3=BC=C3=9Fe_2027.bin?="'
m.attach(part)
write("py_rfc2047_name.eml", m)

inner = base("The original", sender="Dan <dan@example.org>")
inner.set_content("The words of the original message.\n")
inner.add_attachment(b"inner attachment\n", maintype="text", subtype="plain", filename="inner.txt")
m = base("Fwd: The original")
m.set_content("Have a look at this one.\n")
m.add_attachment(inner)
write("py_forward.eml", m)
