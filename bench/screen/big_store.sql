-- A large store for the screen's benchmark, made by direct inserts into a
-- fresh demo store: 600,000 products (one purchase line each) and 1,000,000
-- sale lines over them, five lines a receipt.
PRAGMA journal_mode = WAL;
PRAGMA synchronous = OFF;
BEGIN;
INSERT INTO 进货 (编码, 名称, 单位, 进价, 数量, 加价率, "出价/元", 批单位, 批单价, 批数量, "零数量/批单位", 时间, 供应商, 批号)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600000)
  SELECT printf('2%012d', i), '商品' || i, '个', 1.0, 1000, 0.5, 1.5, '箱', 10.0, 100, 10, '2026-01-01 09:00:00', '批发部', 3
  FROM n;
INSERT INTO 出货 (编码, 名称, 单位, 单价, 数量, 金额, 折扣, 余库存, 合计, 应收, 实收, 整单折扣, 时间, 单号, 操作员)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
  SELECT printf('2%012d', (i % 600000) + 1), '商品' || ((i % 600000) + 1), '个', 1.5, 1, 1.5, 10, 999, 7.5, 7.5, 10, 10,
         '2026-02-01 10:00:00', (i + 4) / 5, 'admin'
  FROM n;
COMMIT;
