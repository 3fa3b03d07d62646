#!/usr/bin/env python3
"""Writes the example logs and configuration as the program reads them:
Shift_JIS (code page 932) with CR LF line ends.

Run from anywhere: python3 examples/make-examples.py
The files are committed; run this again only after changing the texts below.
"""

from pathlib import Path

HERE = Path(__file__).resolve().parent

# Nickname prefix, display name, style class ("talk_" + class in tarvenlok.css).
SPEAKERS = """\
taro    太郎  1
hanako  花子  2
jiro    次郎  3
saburo  三郎  4
yuki    雪    5
"""

# Every kind of line the chat renderer knows, and two it leaves out.
CHAT = """\
09:58 *** taro has joined #tarvenlok
09:59 *** hanako has joined #tarvenlok
10:00 *** Topic for #tarvenlok: リリース準備
10:00 <taro> おはようございます。今日は <b>1.0</b> のリリースです
10:01 <hanako> おはよう！ 手順は http://example.com/tarvenlok/release.html にあります
10:01 >taro< 了解、<i>すぐ</i>読みます
10:02 *** jiro has joined #tarvenlok
10:02 <jiro> 比較は a < b かつ b > c で、<script> のようなタグは通りません
10:03 <jiro> Q&A は <u>README</u> にまとめました
10:03 *** New topic on #tarvenlok by taro: 1.0 をリリース <本日>
10:04 *** saburo has joined #tarvenlok
10:04 <saburo> 配布物は ftp://ftp.example.com/pub/tarvenlok/ に置きました
10:05 <saburo> ミラーは http://mirror.example.org/tarvenlok/です
10:05 *** guest42 has joined #tarvenlok
10:06 <guest42> はじめまして、見学です
10:06 *** guest42 is now known as yuki
10:07 <yuki> 改めて、雪です。よろしく <strong>お願いします</strong>
10:08 -NickServ- This nickname is registered.
10:09 *** jiro is now known as jiro_lunch
10:10 *** jiro_lunch has left #tarvenlok (jiro)
10:11 *** hanako has left #tarvenlok (お昼に行ってきます)
10:12 *** saburo has left #tarvenlok (Ping timeout: 240 seconds)
Day changed Mon Dec 21 2026
00:01 <taro> 日付が変わりました。おやすみなさい
00:02 *** taro has left #tarvenlok (Connection reset by peer)
"""

# The last two messages show what other mail programs write: no
# "Content-Transfer-Encoding: 7bit" line, a "-0800" zone, "Date: " before
# "Subject: ", and a body line that begins "From ".
MAIL = """\
From taro@example.jp Sun Dec 20 09:00:00 2026
From: "山田 太郎" <taro@example.jp>
To: hanako@example.jp
Subject: 1.0 のリリースについて
Date: Sun, 20 Dec 2026 09:00:00 +0900
Content-Transfer-Encoding: 7bit

花子さん

1.0 の準備ができました。
手順は http://example.com/tarvenlok/release.html にまとめてあります。

太郎

From hanako@example.jp Sun Dec 20 09:30:00 2026
From: 鈴木 花子 <hanako@example.jp>
Subject: Re: 1.0 のリリースについて
Date: Sun, 20 Dec 2026 09:30:00 +0900
Content-Transfer-Encoding: 7bit

太郎さん

> 1.0 の準備ができました。
> 手順は http://example.com/tarvenlok/release.html にまとめてあります。

読みました。<b>ありがとう</b>！
一点だけ: 比較の a < b は逆では？

花子

From jiro Sun Dec 20 10:00:00 2026
From: jiro
Subject: [tarvenlok] <重要> 比較の件
Date: Sun, 20 Dec 2026 10:00:00 +0900
Content-Transfer-Encoding: 7bit

＞一点だけ: 比較の a < b は逆では？
その通りでした。直しておきます。

From saburo@example.com Sun Dec 20 17:15:00 2026
Date: Sun, 20 Dec 2026 17:15:00 -0800
From: Saburo Sato <saburo@example.com> (San Francisco)
Subject: Re: [tarvenlok] <重要> 比較の件
MIME-Version: 1.0
Content-Type: text/plain; charset=Shift_JIS

次郎さん

From the minutes: 比較の修正は 1.0 に入れることになりました。
ミラーの準備もできています。

三郎

From yuki@example.jp Mon Dec 21 08:00:00 2026
From: 雪 <yuki@example.jp>
Date: Mon, 21 Dec 2026 08:00:00 +0900
Subject: 見学のお礼
Content-Transfer-Encoding: 8bit

皆さん

昨日は見学させていただき、ありがとうございました。
"""


# A small archive of two months, a folder each, for `tarvenlok --archive
# examples/archive`: chat logs named by their day, a mail folder a month.
ARCHIVE = {
    "2026/11/1127.txt": """\
21:00 *** taro has joined #tarvenlok
21:00 *** hanako has joined #tarvenlok
21:01 <taro> 来月のリリースの予定表を作りました
21:01 <taro> https://example.com/tarvenlok/schedule.html にあります
21:02 <hanako> ありがとう。ソースの整理は私がやります
21:02 <hanako> 表の二行目、日付が違うかも
21:03 <taro> 直しました
21:05 *** hanako has left #tarvenlok (おやすみなさい)
""",
    "2026/11/1130.txt": """\
09:30 *** jiro has joined #tarvenlok
09:31 <jiro> 検索のテストを書いています
09:31 <jiro> 「表」や「ソ」のような字でも見つかるはずです
09:32 *** saburo has joined #tarvenlok
09:33 <saburo> ミラーの容量、足りそうです
09:40 *** jiro has left #tarvenlok (Ping timeout: 240 seconds)
""",
    "2026/11/20261127-mail.txt": """\
From hanako@example.jp Fri Nov 27 22:00:00 2026
From: 鈴木 花子 <hanako@example.jp>
Subject: 予定表について
Date: Fri, 27 Nov 2026 22:00:00 +0900
Message-ID: <20261127.1@example.jp>
Content-Transfer-Encoding: 7bit

太郎さん

予定表を見ました。二行目の日付は 12 月 20 日ですね。

花子

From taro@example.jp Fri Nov 27 22:30:00 2026
From: "山田 太郎" <taro@example.jp>
Subject: Re: 予定表について
Date: Fri, 27 Nov 2026 22:30:00 +0900
Message-ID: <20261127.2@example.jp>
Content-Transfer-Encoding: 7bit

> 予定表を見ました。二行目の日付は 12 月 20 日ですね。
はい、直しておきました。

太郎
""",
    "2026/12/1220.txt": CHAT,
    "2026/12/1221.txt": """\
09:00 *** yuki has joined #tarvenlok
09:01 <yuki> 昨日はありがとうございました
09:02 *** taro has joined #tarvenlok
09:02 <taro> どういたしまして。表示の崩れがあれば教えてください
09:03 <yuki> 了解です
""",
    "2026/12/20261220-mail.txt": MAIL,
}


def write(name: str, text: str) -> None:
    data = text.replace("\n", "\r\n").encode("cp932")
    path = HERE / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def main() -> None:
    write("tarvenlok.dat", SPEAKERS)
    write("chat.txt", CHAT)
    write("mail.txt", MAIL)
    for name, text in ARCHIVE.items():
        write("archive/" + name, text)


if __name__ == "__main__":
    main()
