-- Fills an empty eMS schema (sql/ems/schema.sql) with a synthetic programme of a chosen size, for
-- benchmarks. Sizes come from session variables, with these defaults:
--   (echo "SET @projects = 1000, @partners = 10000, @invoices = 1000000;"; cat sql/ems/generate.sql) | mariadb DB
-- Needs MariaDB's sequence engine (seq_1_to_N tables). Deterministic; the default size takes about
-- 20 seconds on a two-core machine.
--
-- Shape: project p (ids 1..@projects) has partners p, p + @projects, p + 2 * @projects, ... of which
-- the first is its lead partner; every partner plans six budget lines over two periods; invoices are
-- spread over all partners; one project in 97 is a test project; statuses cycle through all 17.

SET NAMES utf8mb4;
SET @projects = COALESCE(@projects, 1000);
SET @partners = GREATEST(COALESCE(@partners, 10000), @projects);
SET @invoices = COALESCE(@invoices, 1000000);

INSERT INTO programme (id, CCI, title, abbreviation, programmeversion, first_year, last_year, eligible_from,
                       eligible_to, projectid_prefix, generalblockexemptionforsme, allowprivate,
                       allowautomaticpublic, defaultnutsregion)
VALUES (1, '2014TC16RFCB999', 'Synthetic cooperation programme', 'Synthetic', 1, 2014, 2020, '2014-01-01',
        '2023-12-31', 'SYN', 0, 1, 0, 'HU');

INSERT INTO priority_axis (id, programme_id, code, title) VALUES
(1, 1, 'PA1', 'Axis 1'), (2, 1, 'PA2', 'Axis 2'), (3, 1, 'PA3', 'Axis 3'), (4, 1, 'PA4', 'Axis 4');
INSERT INTO themative_objective (priority_axis_id, tocode_id, title) VALUES
(1, 6, 'TO 6'), (2, 7, 'TO 7'), (3, 9, 'TO 9'), (3, 8, 'TO 8'), (4, 11, 'TO 11');
INSERT INTO budgetline (id, description) VALUES
(1, 'Staff costs'), (2, 'Office and administration'), (3, 'Travel and accommodation'),
(4, 'External expertise and services'), (5, 'Equipment'), (6, 'Infrastructure and works');

INSERT INTO project (id, projectid, acronym, title, projectstatus, test, `start`, `end`,
                     priority_axis_priority_axis_id)
SELECT seq, seq, CONCAT('SYN-', seq), CONCAT('Synthetic project ', seq, ' – Szintetikus projekt'),
       ELT(1 + seq % 17, 'SAVED', 'CHECKED', 'SUBM', 'ARCHIVED_SUBM', 'ELIGIBLE', 'INELIGIBLE', 'APPROVED',
           'STARTUP', 'CONTRACTED', 'CR_ACCEPTED', 'CR_IN_PROCESS', 'CR_DONE', 'REJECTED', 'DELETED',
           'ARCHIVED', 'CR', 'RECOMMENDED'),
       seq % 97 = 0, DATE '2016-01-01' + INTERVAL seq % 1000 DAY, DATE '2019-01-01' + INTERVAL seq % 1000 DAY,
       1 + seq % 4
FROM seq_1_to_100000000 WHERE seq <= @projects;

INSERT INTO partner (id, name, name_engl, role, postalcode, street, city, housenumber, inside_programarea,
                     vatnumber, legalrep_name, legalrep_lastname, contact_name, contact_lastname, project_id,
                     recovervat_id, cofinancingsource_id, nuts_id, partner_number, legalstatus_id,
                     cofinancingrate, active, typeofpartner_id)
SELECT seq, CONCAT('Partner ', seq, ' Önkormányzat – Obec ', seq), CONCAT('Partner ', seq),
       IF(seq <= @projects, 'LP', 'PP'), LPAD(seq % 10000, 4, '0'), 'Fő utca', ELT(1 + seq % 3, 'Győr', 'Košice', 'Нови Сад'),
       seq % 200, 1, CONCAT('HU ', LPAD(seq, 8, '0'), '/', seq % 10), CONCAT('Név', seq % 5000),
       CONCAT('Priezvisko', seq % 5000), CONCAT('Kontakt', seq % 7000), CONCAT('Kovács', seq % 7000),
       1 + (seq - 1) % @projects, 'NO', 'ERDF', ELT(1 + seq % 3, 'HU110', 'SK042', 'RS122'),
       1 + (seq - 1) DIV @projects, 1 + seq % 3, 85, 1, 1 + seq % 4
FROM seq_1_to_100000000 WHERE seq <= @partners;

INSERT INTO budget (project_id, partner_id, budgetline_id, period_id, total)
SELECT p.project_id, p.id, l.seq, t.seq,
       IF(l.seq = 6 AND p.id % 2 = 1, 0, 1000 + ((p.id * 7919 + l.seq * 104729 + t.seq * 13) % 3000000) / 100)
FROM partner p, seq_1_to_6 l, seq_1_to_2 t;

INSERT INTO invoice (id, sequencenumber, invoicenumber, invoicedate, paymentdate, description1,
                     declaredamountineur, currency_id, period_id, workpackage_id, project_id, partner_id,
                     budgetline_id, user_id, partnerprogressreport_id)
SELECT v.seq, v.seq, CONCAT('INV/', v.seq), DATE '2017-01-01' + INTERVAL v.seq % 1500 DAY,
       IF(v.seq % 17 = 0, NULL, DATE '2017-02-01' + INTERVAL v.seq % 1500 DAY),
       CONCAT('Synthetic invoice ', v.seq, ' – számla'), ROUND(50 + ((v.seq * 7919) % 900000) / 100, 2),
       'EUR', 1 + v.seq % 4, 1 + v.seq % 3, p.project_id, p.id, 1 + v.seq % 7, 1, 1000 + v.seq % 50
FROM seq_1_to_100000000 v
JOIN partner p ON p.id = 1 + (v.seq * 7919) % @partners
WHERE v.seq <= @invoices;

INSERT INTO persons (`function`, projectid, firstname, lastname)
SELECT IF(seq % 2 = 0, 'Project manager', 'Financial manager'), 1 + seq % @projects, CONCAT('Név', seq),
       CONCAT('Priezvisko', seq)
FROM seq_1_to_100000000 WHERE seq <= @projects * 2;
