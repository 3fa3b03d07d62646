// tarvenlok search data 1
tarvenlokData([
"21:00",
-1,"taro has joined #tarvenlok",
-1,"hanako has joined #tarvenlok",
"21:01",
0,"来月のリリースの\u4E88定\u8868を作りました",
0,"https://example.com/tarvenlok/schedule.html にあります",
"21:02",
1,"ありがとう。\u30BDースの整理は私がやります",
1,"\u8868の二行目、日付が違うかも",
"21:03",
0,"直しました",
"21:05",
-1,"hanako has left #tarvenlok (おやすみなさい)",
0],["太郎","花子"]);
