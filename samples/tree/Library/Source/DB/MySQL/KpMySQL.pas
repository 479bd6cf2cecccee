unit KpMySQL;

{ The MySQL flavour of the record set: builds the text of a query. }

interface

uses
  KpDB;

function SelectText(const Table: string; const R: TKpRecordSet): string;

implementation

function SelectText(const Table: string; const R: TKpRecordSet): string;
var
  I: Integer;
  S: string;
begin
  S := 'SELECT ';
  for I := 1 to R.Count do
  begin
    if I > 1 then
      S := S + ', ';
    S := S + R.Names[I];
  end;
  SelectText := S + ' FROM ' + Table;
end;

end.
