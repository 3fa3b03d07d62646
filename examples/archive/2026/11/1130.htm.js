// tarvenlok search data 1
tarvenlokData([
"09:30",
-1,"jiro has joined #tarvenlok",
"09:31",
0,"検索のテストを書いています",
0,"「\u8868」や「\u30BD」のような字でも見つかるはずです",
"09:32",
-1,"saburo has joined #tarvenlok",
"09:33",
1,"ミラーの容量、足りそうです",
"09:40",
-1,"jiro has left #tarvenlok (Ping timeout: 240 seconds)",
0],["次郎","三郎"]);
