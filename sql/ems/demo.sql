-- A small, realistic eMS programme for the tests and the demo. Deterministic: loading it twice gives
-- the same rows. Load after schema.sql into the same database.
--
-- What it holds, and what the tests rely on:
-- * one programme, prefix 'HUSK';
-- * 14 projects (internal ids 101..114, numbers 1..14) over the statuses APPROVED, STARTUP,
--   CONTRACTED, CR_ACCEPTED, CR_IN_PROCESS, CR_DONE, SAVED, INELIGIBLE, ARCHIVED and CR;
--   project 110 is a test project, project 106 has no test flag (NULL), project 111 has only zero budget
--   lines, project 113 lies on a priority axis without a thematic objective, projects 105 and 114
--   have NULL dates;
-- * priority axis 3 has two thematic objectives (codes 9 and 8, the higher one stored first);
-- * 40 partners, roles 'LP' and 'PP' and one lower-case 'pp' (partner 9); project 106 has two lead
--   partners and project 107 none; names in Hungarian, Slovak and Serbian Cyrillic; VAT numbers with
--   blanks, slashes, a backslash, a bar and an ampersand; the same legal representative spelt
--   ' Anna ' 'Novak' (partner 1) and 'anna' 'NOVAK' (partner 5); 'Anna' 'Leeds' (partner 4) and a
--   contact 'Ann' 'Lee' (partner 6); partner 13 has no contact names; partners 16 and 22 have empty
--   legal representative names; partner 36 has no co-financing rate;
-- * budget rows for every partner over six budget lines and two periods, some zero, one NULL;
-- * 300 invoices over all 40 partners, so also of projects that no status selects, with some NULL
--   dates, amounts and descriptions.

SET NAMES utf8mb4;

INSERT INTO programme VALUES
(1, '2014TC16RFCB015', 'Interreg V-A Slovakia-Hungary Cooperation Programme', 'Interreg HUSK', 3, 2014, 2020,
 '2014-01-01', '2023-12-31', 'C(2015) 8681', '2015-11-30', '1133/2016', '2016-03-02', NULL, 'HUSK',
 1, 1, 0, 'HU');

INSERT INTO priority_axis (id, programme_id, code, title) VALUES
(1, 1, 'PA1', 'Nature and culture'),
(2, 1, 'PA2', 'Enhancing cross-border mobility'),
(3, 1, 'PA3', 'Promoting sustainable and quality employment'),
(4, 1, 'PA4', 'Enhancing cooperation of institutions and citizens'),
(5, 1, 'PA5', 'Technical assistance');

INSERT INTO themative_objective (id, priority_axis_id, tocode_id, title) VALUES
(1, 1, 6, 'Preserving and protecting the environment'),
(2, 2, 7, 'Sustainable transport'),
(3, 3, 9, 'Social inclusion'),
(4, 3, 8, 'Sustainable and quality employment'),
(5, 4, 11, 'Institutional capacity');

INSERT INTO project (id, projectid, acronym, title, projectstatus, test, `start`, `end`, priority_axis_priority_axis_id) VALUES
(101, 1, 'BorderNet', 'Cross-border network of nature parks in the Ipoly valley', 'CONTRACTED', 0, '2017-03-01', '2019-08-31', 1),
(102, 2, 'DanubeBike', 'Kerékpárút a Duna mentén Komárom és Komárno között', 'CONTRACTED', 0, '2017-06-01', '2020-05-31', 2),
(103, 3, 'EmployHUSK', 'Spoločné služby zamestnanosti v pohraničí', 'APPROVED', 0, '2018-01-01', '2020-12-31', 3),
(104, 4, 'GreenTour', 'Zöld turizmus a Tokaj-hegyaljai borvidéken', 'STARTUP', 0, '2018-04-01', '2021-03-31', 1),
(105, 5, 'IpolyBridges', 'Rebuilding the bridges over the Ipoly/Ipeľ', 'CR_ACCEPTED', 0, '2017-09-01', NULL, 2),
(106, 6, 'HealthLink', 'Egészségügyi együttműködés – Здравствена сарадња', 'CR_IN_PROCESS', NULL, '2018-02-01', '2020-01-31', 4),
(107, 7, 'CultHeritage', 'Gömör és Gemer közös kulturális öröksége', 'CR_DONE', 0, '2016-10-01', '2018-09-30', 1),
(108, 8, 'SmartVillage', 'Inteligentné obce na Žitnom ostrove', 'SAVED', 0, '2019-01-01', '2021-06-30', 3),
(109, 9, 'RiverWatch', 'Árvízi előrejelzés a Hernád mentén', 'INELIGIBLE', 0, '2017-05-01', '2019-04-30', 1),
(110, 10, 'TestProject', 'Test project of the joint secretariat', 'CONTRACTED', 1, '2016-01-01', '2016-12-31', 4),
(111, 11, 'ZeroBudget', 'Esztergom–Štúrovo heritage walk (budget not yet planned)', 'CONTRACTED', 0, '2019-03-01', '2020-02-29', 2),
(112, 12, 'OldArchive', 'Digitalizácia archívov', 'ARCHIVED', 0, '2016-01-01', '2017-12-31', 4),
(113, 13, 'TASupport', 'Technical assistance of the joint secretariat', 'CONTRACTED', 0, '2015-01-01', '2023-12-31', 5),
(114, 14, 'YouthBridge', 'Ifjúsági csereprogramok – Омладинска размена', 'CR', 0, NULL, NULL, 4);

-- The columns that matter to the preparation; the partner rows below derive the rest from them.
CREATE TEMPORARY TABLE demo_partner (
    id INT, project_id INT, partner_number INT, role VARCHAR(2), name VARCHAR(500), name_engl VARCHAR(500),
    city VARCHAR(255), postalcode VARCHAR(255), street VARCHAR(255), housenumber VARCHAR(255),
    nuts_id VARCHAR(5), vatnumber VARCHAR(255), otheridentifyer VARCHAR(255), legalstatus_id INT,
    cofinancingrate DOUBLE, legalrep_name VARCHAR(255), legalrep_lastname VARCHAR(255),
    contact_name VARCHAR(255), contact_lastname VARCHAR(255)
) DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

INSERT INTO demo_partner VALUES
(1, 101, 1, 'LP', 'Ipoly-völgyi Nemzeti Park Igazgatóság', 'Ipoly Valley National Park Directorate', 'Balassagyarmat', '2660', 'Rákóczi fejedelem útja', '42', 'HU313', 'HU 1234-5678/9', 'KSH 15320011', 2, 85, ' Anna ', 'Novak', 'Éva', 'Kovács'),
(2, 101, 2, 'PP', 'Správa CHKO Cerová vrchovina', 'Cerová vrchovina Protected Landscape Area', 'Rimavská Sobota', '979 01', 'Železničná', '31', 'SK032', 'SK2020/123 456', NULL, 2, 80, 'Ľubomír', 'Šťastný', 'Žofia', 'Ďurčová'),
(3, 101, 3, 'PP', 'Občianske združenie Ipeľ', 'Ipeľ Civic Association', 'Šahy', '936 01', 'Hlavné námestie', '7/A', 'SK021', 'SK 2021\\456|789 & 1', NULL, 1, 85, 'Peter', 'Horváth', 'Ján', 'Kráľ'),
(4, 102, 1, 'LP', 'Komárom Város Önkormányzata', 'Municipality of Komárom', 'Komárom', '2900', 'Szabadság tér', '1', 'HU221', 'HU15729322-2-11', NULL, 2, 85, 'Anna', 'Leeds', 'Gergő', 'Szűcs'),
(5, 102, 2, 'PP', 'Mesto Komárno', 'Town of Komárno', 'Komárno', '945 01', 'Námestie generála Klapku', '1', 'SK023', 'SK 2020 / 350 123', NULL, 2, 85, 'anna', 'NOVAK', 'Mária', 'Hajdúová'),
(6, 102, 3, 'PP', 'Győr-Moson-Sopron Megyei Önkormányzat', 'Győr-Moson-Sopron County Council', 'Győr', '9021', 'Király utca', '3', 'HU221', 'HU 15729000', NULL, 2, 85, 'Tamás', 'Fűzfa', 'Ann', 'Lee'),
(7, 103, 1, 'LP', 'Nógrád Megyei Kormányhivatal', 'Nógrád County Government Office', 'Salgótarján', '3100', 'Rákóczi út', '36', 'HU313', 'HU 15789456-2-12', NULL, 2, 85, 'Zoltán', 'Őri', 'Judit', 'Bérczi'),
(8, 103, 2, 'PP', 'Úrad práce, sociálnych vecí a rodiny Lučenec', 'Labour Office Lučenec', 'Lučenec', '984 01', 'Vajanského', '2', 'SK032', 'SK2021 000 111', NULL, 2, 85, 'Miroslav', 'Čierny', 'Katarína', 'Bieliková'),
(9, 103, 3, 'pp', 'Združenie miest a obcí Novohradu', 'Association of Novohrad Towns', 'Fiľakovo', '986 01', 'Radničná', '25', 'SK032', 'SK 2021/777/888', NULL, 3, 85, 'Štefan', 'Žiak', 'Lucia', 'Mináčová'),
(10, 103, 4, 'PP', 'Универзитет у Новом Саду', 'University of Novi Sad', 'Нови Сад', '21000', 'Трг Доситеја Обрадовића', '5', 'RS122', 'RS 100 723 660', 'МБ 08067104', 2, 85, 'Ђорђе', 'Јовановић', 'Љиљана', 'Ћирић'),
(11, 104, 1, 'LP', 'Tokaj-Hegyalja Egyetem', 'Tokaj-Hegyalja University', 'Sárospatak', '3950', 'Eötvös utca', '7', 'HU311', 'HU 18413789', NULL, 2, 85, 'Bálint', 'Fekete', 'Réka', 'Ünnep'),
(12, 104, 2, 'PP', 'Košický samosprávny kraj', 'Košice Self-governing Region', 'Košice', '042 66', 'Námestie Maratónu mieru', '1', 'SK042', 'SK2021/244 867', NULL, 2, 85, 'Rastislav', 'Trnka', 'Daniela', 'Ďuricová'),
(13, 104, 3, 'PP', 'Zemplínske múzeum v Michalovciach', 'Zemplín Museum Michalovce', 'Michalovce', '071 01', 'Kostolné námestie', '1', 'SK042', 'SK 2020 / 777 000', NULL, 2, 85, 'Ladislav', 'Ďurko', NULL, NULL),
(14, 105, 1, 'LP', 'Magyar Közút Nonprofit Zrt.', 'Hungarian Public Road Company', 'Budapest', '1024', 'Fényes Elek utca', '7-13', 'HU110', 'HU 14786554-2-44', NULL, 1, 85, 'Ábel', 'Szőke', 'Ödön', 'Tóth'),
(15, 105, 2, 'PP', 'Banskobystrický samosprávny kraj', 'Banská Bystrica Self-governing Region', 'Banská Bystrica', '974 01', 'Námestie SNP', '23', 'SK032', 'SK2021 627 432', NULL, 2, 85, 'Ondrej', 'Lunter', 'Zuzana', 'Pálová'),
(16, 105, 3, 'PP', 'Slovenská správa ciest', 'Slovak Road Administration', 'Bratislava', '826 19', 'Miletičova', '19', 'SK010', 'SK 2020 / 003 829', NULL, 1, 80, '', '', 'Tomáš', 'Šimko'),
(17, 106, 1, 'LP', 'Szegedi Tudományegyetem', 'University of Szeged', 'Szeged', '6720', 'Dugonics tér', '13', 'HU333', 'HU 15329750-2-06', NULL, 2, 85, 'László', 'Rovó', 'Gábor', 'Lévai'),
(18, 106, 2, 'LP', 'Општа болница Суботица', 'General Hospital Subotica', 'Суботица', '24000', 'Изворска', '3', 'RS122', 'RS 101 308 888', NULL, 2, 85, 'Јелена', 'Његош', 'Милош', 'Џаић'),
(19, 106, 3, 'PP', 'Fakultná nemocnica Nitra', 'University Hospital Nitra', 'Nitra', '950 01', 'Špitálska', '6', 'SK023', 'SK2020 386 300', NULL, 2, 85, 'Mário', 'Mikloš', 'Iveta', 'Ľuptáková'),
(20, 107, 1, 'PP', 'Gömöri Múzeum', 'Gömör Museum', 'Putnok', '3630', 'Kossuth utca', '15', 'HU311', 'HU 16741234', NULL, 2, 85, 'Ildikó', 'Gyöngyösi', 'Csaba', 'Pásztor'),
(21, 107, 2, 'PP', 'Gemerské osvetové stredisko', 'Gemer Cultural Centre', 'Rimavská Sobota', '979 01', 'Hostinského', '2', 'SK032', 'SK 2021 \\ 000 333', NULL, 2, 85, 'Andrea', 'Dóková', 'Pavol', 'Štrba'),
(22, 107, 3, 'PP', 'Ózdi Városi Múzeum', 'Ózd Town Museum', 'Ózd', '3600', 'Gyár utca', '10', 'HU311', NULL, NULL, 2, 85, '', '', 'Noémi', 'Kiss'),
(23, 108, 1, 'LP', 'Őriszentpéter Község Önkormányzata', 'Municipality of Őriszentpéter', 'Őriszentpéter', '9941', 'Városszer', '106', 'HU223', 'HU 15431312-2-18', NULL, 2, 85, 'Ferenc', 'Győző', 'Rita', 'Ürmös'),
(24, 108, 2, 'PP', 'Obec Čierna nad Tisou', 'Čierna nad Tisou', 'Čierna nad Tisou', '076 43', 'Hlavná', '1', 'SK042', 'SK2021/300 400', NULL, 2, 85, 'Ľudovít', 'Bačo', 'Oľga', 'Ďatková'),
(25, 109, 1, 'LP', 'Észak-magyarországi Vízügyi Igazgatóság', 'North Hungarian Water Directorate', 'Miskolc', '3530', 'Vörösmarty utca', '77', 'HU311', 'HU 15308875-2-05', NULL, 2, 85, 'Sándor', 'Ügyes', 'Petra', 'Vízi'),
(26, 109, 2, 'PP', 'Slovenský vodohospodársky podnik, š. p.', 'Slovak Water Management Enterprise', 'Banská Štiavnica', '969 55', 'Radničné námestie', '8', 'SK032', 'SK 2020 / 087 542', NULL, 1, 85, 'Martin', 'Kováč', 'Eva', 'Červená'),
(27, 110, 1, 'LP', 'Közös Titkárság (teszt)', 'Joint Secretariat (test)', 'Budapest', '1053', 'Szép utca', '2', 'HU110', 'HU 00000000', NULL, 2, 100, 'Teszt', 'Elek', 'Teszt', 'Elek'),
(28, 110, 2, 'PP', 'Test partner s.r.o.', 'Test partner Ltd.', 'Bratislava', '811 01', 'Testovacia', '1', 'SK010', 'SK0000000000', NULL, 1, 100, 'Test', 'Testovič', 'Test', 'Testovič'),
(29, 111, 1, 'LP', 'Esztergomi Vár Nonprofit Kft.', 'Esztergom Castle Nonprofit Ltd.', 'Esztergom', '2500', 'Szent István tér', '1', 'HU212', 'HU 24137843-2-11', NULL, 1, 85, 'Béla', 'Várhegyi', 'Tünde', 'Ősz'),
(30, 111, 2, 'PP', 'Mesto Štúrovo', 'Town of Štúrovo', 'Štúrovo', '943 01', 'Hlavná', '7', 'SK023', 'SK2021 000 045', NULL, 2, 85, 'Eugen', 'Szépe', 'Ľudmila', 'Žáková'),
(31, 112, 1, 'LP', 'Miskolci Egyetem', 'University of Miskolc', 'Miskolc', '3515', 'Egyetemváros', NULL, 'HU311', 'HU 19308790-2-05', NULL, 2, 85, 'András', 'Torma', 'Emőke', 'Jánosi'),
(32, 112, 2, 'PP', 'Technická univerzita v Košiciach', 'Technical University of Košice', 'Košice', '042 00', 'Letná', '9', 'SK042', 'SK2020 003 470', NULL, 2, 85, 'Stanislav', 'Kmeť', 'Blažena', 'Čonková'),
(33, 113, 1, 'LP', 'Széchenyi Programiroda Nonprofit Kft.', 'Széchenyi Programme Office', 'Budapest', '1053', 'Szép utca', '2', 'H', 'HU 22169574-2-41', NULL, 2, 85, 'Péter', 'Láng', 'Dóra', 'Réti'),
(34, 114, 1, 'LP', 'Ifjúsági Ház Sátoraljaújhely', 'Youth House Sátoraljaújhely', 'Sátoraljaújhely', '3980', 'Kossuth tér', '5', 'HU311', 'HU 16845321-1-05', NULL, 1, 85, 'Levente', 'Bíró', 'Zsófia', 'Ács'),
(35, 114, 2, 'PP', 'Centrum voľného času Trebišov', 'Leisure Centre Trebišov', 'Trebišov', '075 01', 'Komenského', '1957', 'SK042', 'SK2021/555 666', NULL, 2, 85, 'Jozef', 'Ščerba', 'Viera', 'Ťažká'),
(36, 114, 3, 'PP', 'Омладински центар Сомбор', 'Youth Centre Sombor', 'Сомбор', '25000', 'Краља Петра I', '12', 'RS121', 'RS 108 765 432', NULL, 3, NULL, 'Марко', 'Љубичић', 'Ана', 'Шарац'),
(37, 101, 4, 'PP', 'Börzsönyi Erdészeti Zrt.', 'Börzsöny Forestry Company', 'Szob', '2628', 'Árpád utca', '21', 'HU120', 'HU 10562383-2-13', NULL, 1, 85, 'Ottó', 'Erdős', 'Kinga', 'Bükki'),
(38, 102, 4, 'PP', 'Mesto Dunajská Streda', 'Town of Dunajská Streda', 'Dunajská Streda', '929 01', 'Hlavná', '50/16', 'SK021', 'SK 2021 / 016 810', NULL, 2, 85, 'Zoltán', 'Hájos', 'Adriana', 'Nagyová'),
(39, 104, 4, 'PP', 'Sárospataki Református Kollégium', 'Reformed College of Sárospatak', 'Sárospatak', '3950', 'Rákóczi út', '1', 'HU311', 'HU 19315734-1-05', NULL, 3, 85, 'Gábor', 'Virág', 'Enikő', 'Kun'),
(40, 105, 4, 'PP', 'Nógrád Megyei Önkormányzat', 'Nógrád County Council', 'Salgótarján', '3100', 'Rákóczi út', '36', 'HU313', 'HU 15451714-2-12', NULL, 2, 85, 'Mihály', 'Skuczi', 'Gyöngyi', 'Fűrész');

INSERT INTO partner (id, name, name_engl, role, abbreviation, postalcode, street, city, housenumber, web,
                     inside_programarea, vatnumber, otheridentifyer, typeofotheridentifyer, legalrep_name,
                     legalrep_email, legalrep_telephone, contact_name, contact_email, contact_telephone, project_id,
                     recovervat_id, cofinancingsource_id, nuts_id, associatedto_partner_id, partner_number,
                     bud_staff_flat, bud_staff_rate, bud_office_flat, bud_office_rate, inkind, indkind_amount,
                     legalstatus_id, cofinancingrate, issme, active, typeofpartner_id, legalrep_lastname,
                     contact_lastname, legalrep_sex, contact_sex, subtypeofpartner_id, curreny, version,
                     flcinstitution_id, seq_nr, partnerconfirmation, latitude, longitude, advanced_payment,
                     profit_id, shared_costs, shared_costs_info, double_advancement, double_advancement_info,
                     procurement, identifier)
SELECT id, name, name_engl, role, SUBSTRING_INDEX(name_engl, ' ', 2), postalcode, street, city, housenumber,
       CONCAT('https://partner', id, '.example.org'),
       nuts_id NOT LIKE 'RS%', vatnumber, otheridentifyer, IF(otheridentifyer IS NULL, NULL, 'registry'),
       legalrep_name, CONCAT('director@partner', id, '.example.org'), CONCAT('+36 1 555 ', LPAD(id * 37, 4, '0')),
       contact_name, IF(contact_name IS NULL, NULL, CONCAT('contact@partner', id, '.example.org')),
       IF(contact_name IS NULL, NULL, CONCAT('+421 2 555 ', LPAD(id * 53, 4, '0'))), project_id,
       IF(id % 3 = 0, 'YES', 'NO'), IF(nuts_id LIKE 'RS%', 'IPA', 'ERDF'), nuts_id, NULL, partner_number,
       id % 2, IF(id % 2 = 1, 20, NULL), 1, 15, 0, NULL,
       legalstatus_id, cofinancingrate, legalstatus_id = 1, 1, legalstatus_id + 1, legalrep_lastname,
       contact_lastname, id % 2, IF(contact_name IS NULL, NULL, (id + 1) % 2), NULL,
       IF(nuts_id LIKE 'RS%', 'RSD', IF(nuts_id LIKE 'HU%', 'HUF', 'EUR')), 1 + id % 3,
       IF(nuts_id LIKE 'SK%', 2, 1), partner_number, 1, 47.5 + id / 100, 19 + id / 50, 0,
       1, 0, NULL, 0, NULL,
       id % 4 = 0, 5000 + id
FROM demo_partner
ORDER BY id;

DROP TEMPORARY TABLE demo_partner;

INSERT INTO budgetline (id, description) VALUES
(1, 'Staff costs'),
(2, 'Office and administration'),
(3, 'Travel and accommodation'),
(4, 'External expertise and services'),
(5, 'Equipment'),
(6, 'Infrastructure and works');

-- Two periods of six budget lines per partner. Project 111 has only zero lines; every odd partner
-- plans nothing for infrastructure; partner 2 left one amount empty.
INSERT INTO budget (project_id, partner_id, budgetline_id, period_id, total)
SELECT p.project_id, p.id, l.seq, t.seq,
       CASE
           WHEN p.project_id = 111 THEN 0
           WHEN l.seq = 6 AND p.id % 2 = 1 THEN 0
           WHEN p.id = 2 AND l.seq = 5 AND t.seq = 2 THEN NULL
           ELSE 1000 + ((p.id * 7919 + l.seq * 104729 + t.seq * 13) % 3000000) / 100
       END
FROM partner p, seq_1_to_6 l, seq_1_to_2 t
ORDER BY p.id, l.seq, t.seq;

INSERT INTO persons (id, `function`, projectid, firstname, lastname) VALUES
(1, 'Project manager', 1, 'Katalin', 'Szabó'),
(2, 'Financial manager', 1, 'Mária', 'Hajdúová'),
(3, 'Project manager', 2, 'Gergő', 'Szűcs'),
(4, 'Communication officer', 3, 'Љиљана', 'Ћирић'),
(5, 'Project manager', 4, 'Réka', 'Ünnep'),
(6, 'Financial manager', 5, 'Ondrej', 'Lunter'),
(7, 'Project manager', 6, 'Милош', 'Џаић'),
(8, 'Project manager', 7, 'Csaba', 'Pásztor'),
(9, 'Financial manager', 8, 'Ľudovít', 'Bačo'),
(10, 'Project manager', 14, NULL, 'Ács');

-- 300 invoices spread over all 40 partners (7 and 40 share no factor), so also over projects that no
-- status selects, the test project and the project without thematic objective.
INSERT INTO invoice (id, sequencenumber, internalreferencenr, invoicenumber, invoicedate, paymentdate,
                     description1, description2, partnercomment, invoicetotal, vat, amountoriginalcurrency,
                     conversionrate, declaredamountineur, costoutside, inkind, currency_id, period_id,
                     workpackage_id, project_id, partner_id, budgetline_id, user_id, partnerprogressreport_id,
                     certificate_id, declared, flc_verified, flc_difference, flc_amountcertified, flc_comment,
                     lp_verified, lp_difference, lp_amountapproved, lp_comment, js_approved, js_difference,
                     js_approvedamount, js_comment, ma_approved, ma_difference, ma_approvedamount, ma_comment,
                     ca_verified, ca_difference, ca_certifiedamount, ca_comment, ec_requestnumber, ec_requestdate,
                     reimbursed, amount, cert_submitted, finance_report_id, conversion_on, land_purchase, cost_type,
                     unit_cost, unit_count, definition_of_unit, date_of_first_submission,
                     flc_cut_in_orig_currency, lp_cut_in_orig_currency, js_cut_in_orig_currency,
                     ma_cut_in_orig_currency, ca_cut_in_orig_currency, flc_cut_amt_in_orig_currency,
                     lp_cut_amt_in_orig_currency, js_cut_amt_in_orig_currency, ma_cut_amt_in_orig_currency,
                     ca_cut_amt_in_orig_currency, certified_in_ppr_id, sitting_duck, item_identifier,
                     item_identifier_suffix, identifier, js_correctiontype_id, preparation_cost_lump_sum,
                     flc_correctiontype_id, cacertificate_id, include_in_ca_confirmation, ca_sitting_duck,
                     ma_correctiontype_id, flatrate_for_invoice, ca_dat_submitted, ca_submitted_by)
SELECT v.n, v.n, CONCAT('IR-', LPAD(v.n, 4, '0')),
       CONCAT(ELT(1 + v.n % 4, 'SZ-', 'FA/', 'INV ', 'Рач-'), 2017 + v.n % 4, '/', LPAD(v.n, 5, '0')),
       v.invoicedate, IF(v.n % 17 = 0, NULL, v.invoicedate + INTERVAL 14 + v.n % 20 DAY),
       IF(v.n % 31 = 0, NULL,
          CONCAT(ELT(1 + v.n % 6, 'Személyi jellegű ráfordítások', 'Cestovné náhrady – služobná cesta',
                     'Irodaszer és nyomtatvány', 'Путни трошкови', 'Rendezvényszervezés, catering',
                     'Nákup výpočtovej techniky'), ' #', v.n)),
       NULL, IF(v.n % 11 = 0, 'Számla később pótolva', NULL),
       ROUND(v.amount * 1.27, 2), ROUND(v.amount * 0.27, 2), v.amount, 1, IF(v.n % 29 = 0, NULL, v.amount),
       0, 0, 'EUR', 1 + v.n % 4, 1 + v.n % 3, p.project_id, p.id, 1 + v.n % 7, 1,
       1000 + p.id * 10 + v.n % 3,
       NULL, 1, v.n % 5 <> 0, 0, IF(v.n % 5 <> 0, v.amount, NULL), NULL,
       1, 0, v.amount, NULL, v.n % 7 <> 0, 0, IF(v.n % 7 <> 0, v.amount, NULL), NULL,
       0, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL,
       0, v.amount, 1, NULL, NULL, 0, NULL,
       NULL, NULL, NULL, TIMESTAMP(v.invoicedate + INTERVAL 30 DAY, '09:30:00'),
       0, 0, 0, 0, 0, NULL, NULL, NULL, NULL, NULL,
       NULL, 0, v.n, NULL, 9000 + v.n, NULL, 0, NULL, NULL, 0, 0, NULL, NULL, NULL, NULL
FROM (SELECT seq AS n,
             IF(seq % 23 = 0, NULL, DATE '2017-02-01' + INTERVAL (seq * 37) % 1000 DAY) AS invoicedate,
             ROUND(50 + ((seq * 7919) % 900000) / 100, 2) AS amount
      FROM seq_1_to_300) v
JOIN partner p ON p.id = 1 + (v.n * 7) % 40
ORDER BY v.n;
